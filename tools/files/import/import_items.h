#pragma once
// What an import brings: pieces of text for a run of a day's half hours or
// for its remark, with the input line they came from, and the reports of
// what could not be placed as it stands. The readers (iCalendar, JSON) make
// the items; the import plan puts them into the days.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/files/set/event_uid.h"

namespace tools {

struct ImportItem {
  int line = 0;           // in the input
  std::int32_t date = 0;  // day number, 1801-2099
  int slot = 0;           // 1 ... 48; 0 for the remark
  std::string text;       // code page 437, at full length (the plan cuts it)
  int slot_count = 1;     // the half hours the item fills from `slot` on
  int event = -1;         // the input's event it belongs to; -1 when it stands alone
  // The line or remark of this set that the item replaces, named by its UID.
  std::optional<OwnEvent> updates;
};

// The kinds of things an import reports. Each is told once per event (an
// unknown zone once per zone, a property not kept once per property name,
// with the count of its events), and counted per kind in the import's last
// line.
enum class Outcome {
  kLeftOut,        // not an appointment, or nothing the calendar can hold
  kMoved,          // the start or end put on the half hour
  kFirstDayOnly,   // a multi-day or cross-midnight event kept on its first day
  kAlarmDropped,   // the calendar has no alarms
  kTextCut,        // longer than a line (17) or the remark's room (375)
  kReplaced,       // characters that code page 437 lacks became '?'
  kOutOfRange,     // a day outside 1801-2099
  kRecurrenceCut,  // a series expanded only up to the limit
  kZoneUnknown,    // a time zone neither the file nor the system knows
  kNotKept,        // a property the calendar has no place for (URL, ATTENDEE, ...)
  kClash,          // a half hour holds other text; the set's text is kept
  kKept,           // the same, asked for with --keep
  kOverwritten,    // the set's text replaced, asked for with --replace
};

struct ImportReport {
  int line = 0;  // 0: the whole input
  std::string what;
  Outcome kind = Outcome::kLeftOut;
  int event = -1;  // as ImportItem::event
};

// What an import does where a half hour holds another text than the
// import brings: report it and keep the set's text (the default), keep the
// set's text without a word, or take the import's.
enum class Clash { kReport, kKeep, kReplace };

// Input that is not what it claims to be: the import stops before it
// changes anything.
struct ImportError {
  int line = 0;
  std::string what;
};

struct ImportInput {
  std::vector<ImportItem> items;
  std::vector<ImportReport> reports;
  std::vector<ImportError> errors;
};

// Converts a UTF-8 text for the file set, reporting the characters that code
// page 437 lacks (they become '?').
std::string ImportText(const std::string& utf8, int line, std::vector<ImportReport>* reports,
                       int event = -1);

}  // namespace tools
