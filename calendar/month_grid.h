#pragma once
// The arithmetic of the month grid: where the days of a month fall among the
// 42 day cells, how long the month is, the title down the right-hand edge and
// the wording of the marker lines.
//
// Cells are numbered down the weekday columns: the cell in week row r (0 top
// .. 5) and weekday column c (0 Sunday .. 6 Saturday) is 6c + r + 1. A day's
// grid position counts across the weeks instead: day d of a month whose 1st
// falls on weekday w is at position w + d (1-37). kCellOfPosition turns a
// position into its cell number.

#include <array>
#include <string>

#include "shell/values.h"

namespace calendar {

inline constexpr int kWeekRows = 6;
inline constexpr int kWeekdays = 7;
inline constexpr int kCells = kWeekRows * kWeekdays;  // 42
inline constexpr int kTitleLength = 14;              // "SEPTEMBER 1989"
inline constexpr int kMarkerWidth = 10;

// Position p (1-42) -> cell number: 6 * ((p - 1) mod 7) + (p - 1) div 7 + 1.
// Index 0 is unused, so that the table reads by position.
inline constexpr std::array<quendaro::BYTE, kCells + 1> kCellOfPosition = [] {
  std::array<quendaro::BYTE, kCells + 1> table{};
  for (int p = 1; p <= kCells; ++p) {
    table[p] = static_cast<quendaro::BYTE>(kWeekRows * ((p - 1) % kWeekdays) +
                                           (p - 1) / kWeekdays + 1);
  }
  return table;
}();

// The names of the months, 9 characters each, blank-padded; entry n is month n.
inline constexpr std::array<const char*, 13> kMonthNames = {
    "",          "JANUARY  ", "FEBRUARY ", "MARCH    ", "APRIL    ", "MAY      ", "JUNE     ",
    "JULY     ", "AUGUST   ", "SEPTEMBER", "OCTOBER  ", "NOVEMBER ", "DECEMBER "};

// The placing of one month in the grid.
struct MonthLayout {
  quendaro::LONG day_before_first = 0;  // the day number of the 1st, minus one
  quendaro::LONG weekday_of_first = 0;  // 0 = Sunday
  quendaro::BYTE days_in_month = 0;     // 28-31
};

// For a month of 1801-2099. The length comes from the 1st of the next month
// minus one, December's from the 1st of January of the next year; December
// 2099 ends on the last day number.
MonthLayout LayOutMonth(quendaro::LONG month, quendaro::LONG year);

// The cell of a day number: the weekday of the 1st of its month plus its day
// gives the grid position.
quendaro::BYTE CellOfDay(quendaro::LONG daynum);

// The month name without its padding, a blank and the year, cut or padded to
// 14 characters: "SEPTEMBER 1989", "MAY 1990      ".
std::string MonthTitle(quendaro::LONG month, quendaro::LONG year);

// A count and its words centred in the 10 characters of a marker line:
// MarkerText(3, " AM APPT") is " 3 AM APPT", MarkerText(12, " PM APPT") is
// "12 PM APPT".
std::string MarkerText(int count, std::string_view words);

// True for the months the calendar can show, January 1801 to December 2099.
bool MonthInRange(quendaro::LONG month, quendaro::LONG year);

}  // namespace calendar
