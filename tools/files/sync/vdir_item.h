#pragma once
// One item of a vdir: a file holding a VCALENDAR with one VEVENT (the form
// that vdirsyncer's filesystem storage and khal keep). Read and written
// through libical.
//
// A day's span is an event in floating local time from its first half hour
// to the end of its last, SUMMARY its text; the remark is an all-day event
// whose SUMMARY is its first words (RemarkSummary) and whose DESCRIPTION,
// only when the remark is longer than those, the whole remark. Leading
// blanks of a text are kept as the file has them. An event that the day sheet
// cannot hold exactly (off the half-hour grid, past midnight, in a zone
// neither the file nor the system knows, with characters code page 437
// lacks) is read as near as the day can take it, and every difference is
// named. A series read with a window comes with each of its occurrences
// there (RRULE, RDATE, EXDATE and overrides, as RFC 5545 gives them, by the
// same expansion as import: ics_recurrence.h).

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// One occurrence of a series, as the day takes it.
struct VdirOccurrence {
  std::string key;  // the moment of its RECURRENCE-ID: "U20301224T080000Z", "F...", "D..."
  std::int32_t date = 0;
  int first_slot = 0;
  int slot_count = 0;
  std::string text;
};

// The days over which a series is shown: day numbers, both included.
struct SeriesWindow {
  std::int32_t first = 0;
  std::int32_t last = 0;
};

struct VdirEvent {
  std::string uid;
  std::int32_t date = 0;  // day number of the local start; 0 when outside 1801-2099
  int first_slot = 0;     // 1-48; 0 for an all-day event, which is the day's remark
  int slot_count = 0;     // half hours it covers on its first day, 1-48; 0 for the remark
  std::string text;       // code page 437, at full length (whoever places it cuts it)
  bool recurs = false;    // RRULE or RDATE: the file is a series
  // Of a series read with a window: its occurrences there (the event's own
  // value above is its first).
  std::vector<VdirOccurrence> occurrences;
  std::vector<std::string> inexact;  // how the above differs from the event, in words
};

// The SUMMARY of a remark's event (UTF-8): its first words, at most 40
// bytes; the whole text when it is no longer.
std::string RemarkSummary(const std::string& text);

// Reads one item. False, with `why`, when the text is not one event with a
// UID and a start that can be read at all.
// With `window`, a series is expanded over it (`occurrences`).
bool ReadVdirItem(std::string_view ics, VdirEvent* event, std::string* why,
                  const SeriesWindow* window = nullptr);

// Appends `utf8` as an RFC 5545 TEXT value the way libical writes one: a
// backslash before '\\', ';' and ',', a line feed as "\\n", backspace, form
// feed and carriage return left out. False at a NUL (the value would end
// there); what came before it is appended.
bool AppendIcsText(std::string_view utf8, std::string* out);

// The file of one item: a span (`first_slot` 1-48, `slot_count` half hours)
// or, with `first_slot` 0, a remark; `text` in code page 437, trailing blanks
// removed. `stamp` is the moment of writing (DTSTAMP).
std::string WriteVdirItem(const std::string& uid, std::int32_t date, int first_slot,
                          int slot_count, const std::string& text, std::time_t stamp);

// The same file built through libical, each property given to it: the bytes
// WriteVdirItem's must be, and how it writes the items whose lines libical
// folds or whose values lie outside the days.
std::string WriteVdirItemThroughLibical(const std::string& uid, std::int32_t date,
                                        int first_slot, int slot_count, const std::string& text,
                                        std::time_t stamp);

}  // namespace tools
