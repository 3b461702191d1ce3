#pragma once
// Finding a text in the lines and remarks of the days: a plain text without
// regard to case (the letter pairs of code page 437: Latin, accented and
// Greek, text_fold.h), or a POSIX extended regular expression, also without
// regard to case (byte_regex.h). Both work on the stored bytes as they are,
// folded through the one table: nothing is converted to UTF-8 to be matched.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/files/set/day_spans.h"
#include "tools/files/text_fold.h"

namespace re2 {
class RE2;
}

namespace tools {

class TextMatch {
 public:
  // `pattern` in UTF-8. On failure `error` says why (a regular expression
  // that does not compile, a text that is not UTF-8).
  static std::unique_ptr<TextMatch> Make(const std::string& pattern, bool regex,
                                         std::string* error);
  ~TextMatch();
  TextMatch(const TextMatch&) = delete;
  TextMatch& operator=(const TextMatch&) = delete;

  // Whether a stored text (code page 437) holds the pattern. A plain
  // pattern that holds a character code page 437 lacks is in no text.
  bool In(std::string_view cp437) const;

  // The lines of a day that begin a span holding the pattern (bit k - 1 for
  // slot k), each without the blanks that pad it: each span is matched once,
  // at its first line. Lines that lie one after the other in memory, as in a
  // record, are looked through all at once.
  std::uint64_t InLines(const DayLines& lines) const;

 private:
  TextMatch() = default;
  bool InFolded(std::string_view folded) const;

  bool regex_ = false;
  bool impossible_ = false;   // a plain pattern with characters no stored text can hold
  std::string folded_;        // the plain pattern, case folded, in code page 437
  std::vector<char> starts_;  // the bytes that fold to the plain pattern's first one
  std::unique_ptr<re2::RE2> compiled_;
};

}  // namespace tools
