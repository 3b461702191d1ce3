#pragma once
// Finding a text in the lines and remarks of the days: a plain text without
// regard to case (the letters of code page 437, accented ones included), or
// a POSIX extended regular expression, also without regard to case.

#include <locale.h>
#include <regex.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/files/set/day_spans.h"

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

  // The lines of a day that hold the pattern (bit k - 1 for slot k), each
  // without the blanks that pad it. Lines that lie one after the other in
  // memory, as in a record, are looked through all at once.
  std::uint64_t InLines(const DayLines& lines) const;

 private:
  TextMatch() = default;

  bool regex_ = false;
  bool impossible_ = false;  // a plain pattern with characters no stored text can hold
  std::string folded_;       // the plain pattern, case folded, in code page 437
  std::vector<char> starts_;  // the bytes that fold to the plain pattern's first one
  regex_t compiled_{};
  // The regular expression works on UTF-8 whatever the user's locale, so
  // that '.' is one character and case is ignored beyond A-Z too.
  locale_t utf8_ = static_cast<locale_t>(0);
};

// The code page 437 byte of `ch` with upper-case letters made lower case.
std::uint8_t FoldCase(std::uint8_t ch);

}  // namespace tools
