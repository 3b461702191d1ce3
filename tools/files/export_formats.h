#pragma once
// The days of a file set written for today's calendars, texts in UTF-8.
//
// iCalendar (RFC 5545): every non-blank line is a 30-minute VEVENT at its
// half hour in floating local time, SUMMARY its text; a remark is an all-day
// VEVENT whose SUMMARY and DESCRIPTION are the remark. UIDs come from the
// date and the slot ("19900101-16@quendaro", "19900101-remark@quendaro") and
// DTSTAMP from the date, so that the same days always give the same bytes.
// Lines end in CRLF and are folded at 75 octets.
//
// CSV (RFC 4180) and JSON: one row or object per day with the date in ISO
// form, the 48 lines, the remark and the two counters as stored. Texts lose
// their trailing blanks (the file set pads them; nothing else is changed).

#include <string>
#include <vector>

#include "tools/files/day.h"

namespace tools {

std::string ExportIcs(const std::vector<Day>& days);
std::string ExportCsv(const std::vector<Day>& days);
std::string ExportJson(const std::vector<Day>& days);

// The compact date of a day number, "19900101".
std::string BasicDate(std::int32_t date);
// A stored text without its trailing blanks, in UTF-8.
std::string ExportText(const std::string& cp437);

}  // namespace tools
