#pragma once
// An item that came from another calendar, written back with only what was
// changed here: the file's own bytes stay as they were but for the lines
// of the main event that carry the change. Its SUMMARY (and for a remark
// its DESCRIPTION) when the text was changed here; its DTSTART and DTEND
// (or DURATION) when its half hours were, written in the event's own form
// and zone (floating, UTC, or its TZID with the file's VTIMEZONE); and the
// stamps RFC 5545 asks for of a revised event: DTSTAMP and LAST-MODIFIED
// set to the moment of writing, SEQUENCE raised by one when the times
// change. Every other property and component (RRULE, RDATE, EXDATE,
// overrides, VALARM, LOCATION, ATTENDEE, X- properties, VTIMEZONE, the
// unknown ones) is kept byte for byte.
//
// What the day shows of the file and is not changed here is no change: a
// SUMMARY cut to the room of a line, times off the half-hour grid, an
// all-day event of several days keep what they hold.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace tools {

// The value of an item as the days hold it.
struct ItemValue {
  std::int32_t date = 0;
  int first_slot = 0;  // 1-48; 0 for the remark
  int slot_count = 0;  // half hours; 0 for the remark
  std::string text;    // code page 437, trailing blanks removed
  bool text_only = false;  // the times are left as the file has them
};

// `ics` with `value` put into its main event as said above, into `out`;
// the same bytes when nothing differs (then `changed` is false). False with
// `why` when `ics` is not one item that ReadVdirItem takes.
bool PatchVdirItem(std::string_view ics, const ItemValue& value, std::time_t stamp,
                   std::string* out, bool* changed, std::string* why);

// `ics`, a series, with its occurrence `key` (VdirOccurrence::key) given
// `value`: its override (a VEVENT of the same UID with that RECURRENCE-ID)
// patched as above, or one added after the series' own VEVENT with the
// RECURRENCE-ID, times and SUMMARY; with `value` null, the occurrence is
// taken out: an EXDATE in the series' own form and zone, and its override
// removed. Every other line is kept. False with `why` when `ics` is not a
// series that ReadVdirItem takes.
bool PatchVdirOccurrence(std::string_view ics, const std::string& key, const ItemValue* value,
                         std::time_t stamp, std::string* out, std::string* why);

}  // namespace tools
