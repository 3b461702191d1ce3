#pragma once
// The checks an iCalendar (RFC 5545) file must pass before libical reads
// it, the line numbers that libical does not keep, and where each component
// lies, so that libical can read one at a time. Nothing in the input
// is trusted: the file must be UTF-8 without control characters once its
// folds are joined (a fold may fall inside a character), every content line
// has the form NAME;PARAM=VALUE:VALUE and is bounded, components nest at
// most a few deep, and every BEGIN has its END. Errors carry the number of
// the physical line where they were found.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/files/import/ics_source.h"

namespace tools {

// The leading blanks of a component's SUMMARY and DESCRIPTION values:
// libical's parser drops them, while a line of the calendar may begin with
// blanks on purpose.
struct IcsLeads {
  std::string summary;
  std::string description;
  friend bool operator==(const IcsLeads&, const IcsLeads&) = default;
};

// A component directly inside a VCALENDAR: its name, the line of its BEGIN,
// and where it lies in the text, so that it can be read on its own.
struct IcsOutlineEntry {
  std::string name;  // upper case: "VEVENT", "VTIMEZONE", ...
  int line = 0;
  IcsLeads leads;
  std::uint64_t begin = 0;     // offset of its BEGIN line
  std::uint64_t end = 0;       // offset after its END line
  std::string uid;             // as written, escapes and all; empty when it has none
  bool recurrence_id = false;  // it overrides one occurrence of the UID's series
  bool recurs = false;         // it has an RRULE or RDATE
  friend bool operator==(const IcsOutlineEntry&, const IcsOutlineEntry&) = default;
};

// For each VCALENDAR of the file, its components in file order.
struct IcsOutline {
  std::vector<std::vector<IcsOutlineEntry>> calendars;
};

struct IcsError {
  int line = 0;
  std::string what;
};

// The largest file sync reads from a vdir (an import reads any size).
inline constexpr std::size_t kIcsMaxFileSize = std::size_t{32} << 20;
inline constexpr std::size_t kIcsMaxLineLength = std::size_t{1} << 20;  // after unfolding
// An event (or time zone) is read whole: its text may take up to this much
// (an attachment written into it may take a few MiB).
inline constexpr std::size_t kIcsMaxComponentSize = std::size_t{8} << 20;
inline constexpr int kIcsMaxDepth = 4;  // VCALENDAR > VEVENT > VALARM and one more
inline constexpr std::size_t kIcsMaxErrors = 20;

// `text` comes without a byte order mark. False when it fails a check;
// `errors` lists the first ones (at most
// kIcsMaxErrors). When true, `outline` describes the file.
bool CheckIcs(std::string_view text, IcsOutline* outline, std::vector<IcsError>* errors);

// The same checks over lines read a piece at a time: each component directly
// inside a VCALENDAR goes to `sink` when its END has been read, with the
// number of its VCALENDAR (from 0) and, when `wants_text` says so for its
// name, its text (else an empty view); nothing more once an error is found.
// The sink returns false to stop the reading. A failed read of the lines
// ends the check without an error of its own (lines.failed() tells).
using IcsComponentSink =
    std::function<bool(const IcsOutlineEntry& entry, int calendar, std::string_view text)>;
bool CheckIcsLines(IcsLines& lines, const IcsComponentSink& sink,
                   const std::function<bool(const std::string& name)>& wants_text,
                   std::vector<IcsError>* errors);

}  // namespace tools
