#pragma once
// The days of a file set written for today's calendars, texts in UTF-8.
//
// iCalendar (RFC 5545): every span of a day (neighbouring half hours of one
// text, day_spans.h) is a VEVENT in floating local time from its first half
// hour to the end of its last, SUMMARY its text; a remark is an all-day
// VEVENT whose SUMMARY and DESCRIPTION are the remark. UIDs are the set's
// own (event_uid.h: its identity, the date and the span's first half hour)
// and DTSTAMP comes from the date, so that the same days always give the
// same bytes. Lines end in CRLF and are folded at 75 octets.
//
// CSV (RFC 4180) and JSON: one row or object per day with the date in ISO
// form, the 48 lines, the remark and the two counters as stored. Texts lose
// their trailing blanks (the file set pads them; nothing else is changed).

#include <string>
#include <vector>

#include "tools/files/day.h"

namespace tools {

// `identity`: the set's own (ReadSetIdentity).
std::string ExportIcs(const std::vector<Day>& days, const std::string& identity);
std::string ExportCsv(const std::vector<Day>& days);
std::string ExportJson(const std::vector<Day>& days);

// The compact date of a day number, "19900101".
std::string BasicDate(std::int32_t date);
// A stored text without its trailing blanks, in UTF-8.
std::string ExportText(const std::string& cp437);

}  // namespace tools
