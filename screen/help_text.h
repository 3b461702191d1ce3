#pragma once
// The help file: plain text, one marker line per topic.
//
//   QUENDARO HELP                 first line: marks the file as a help file
//   @CALENDAR                     a topic marker: "@" and the topic name
//   text of the topic ...         every line up to the next marker
//   @APPOINT
//   ...
//
// Topic names are compared as their first 8 characters, upper-cased. Lines end
// with LF or CR LF; a tab advances to the next multiple of 8 columns; other
// control characters show as blanks. Blank lines at the start and end of a topic
// are dropped. A file holding a NUL byte is not a help file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace screen {

inline constexpr std::string_view kHelpFileSignature = "QUENDARO HELP";

struct HelpLookup {
  enum class Outcome { kNotHelpFile, kNoTopic, kFound };
  Outcome outcome = Outcome::kNotHelpFile;
  std::vector<std::string> lines;  // kFound: the topic's lines, cut to the limits
};

// The text of `topic` in the contents of a help file (nullopt: no file), each
// line cut to max_width characters and at most max_lines lines.
HelpLookup FindHelpTopic(const std::optional<std::string>& contents, std::string_view topic,
                         int max_width, int max_lines);

}  // namespace screen
