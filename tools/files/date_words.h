#pragma once
// The dates and times of day that every command takes, read in one place
// (the DATES section of the manual page lists them):
//
//   2027-02-14          that day
//   2027-02             that month: its first day as a start, its last as an
//                       end, and all of it as the one date of agenda
//   today, tomorrow, yesterday
//   +3, -10             so many days after or before today
//   monday ... sunday   the next such day after today (a week on, when today
//   mon ... sun         is that day)
//
// Words are read in any case. Every date lies from 1801-01-01 to
// 2099-12-31: anything else, and a day that no month has (2027-02-30), is
// no date.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

// The days a date names: one (first == last) or a month's.
struct DateSpan {
  std::int32_t first = 0;  // day numbers
  std::int32_t last = 0;
};

// The days `text` names, reading relative words against `today` (a day
// number); nothing when it is no date.
std::optional<DateSpan> ReadDate(std::string_view text, std::int32_t today);

// The one-line reason for refusing `text` as a date, without the program's
// name.
std::string NoDateText(const std::string& text);

// "08:00", "8:00", "23:59": minutes after midnight; nothing for anything
// else. "24:00" is midnight at the end of the day (1440) only where
// `end_of_day` allows it.
std::optional<int> ReadClockTime(std::string_view text, bool end_of_day = false);

}  // namespace tools
