#include "calendar/month_grid.h"

#include <gtest/gtest.h>

namespace calendar {
namespace {

TEST(CellOfPosition, RunsDownTheWeekdayColumns) {
  // The first week runs across the top of the columns, the second one row down.
  const int first_two_weeks[] = {1, 7, 13, 19, 25, 31, 37, 2, 8, 14, 20, 26, 32, 38};
  for (int p = 1; p <= 14; ++p) EXPECT_EQ(kCellOfPosition[p], first_two_weeks[p - 1]) << p;
  const int last_week[] = {6, 12, 18, 24, 30, 36, 42};
  for (int p = 36; p <= 42; ++p) EXPECT_EQ(kCellOfPosition[p], last_week[p - 36]) << p;
  // Every cell is the cell of exactly one position.
  std::array<int, kCells + 1> seen{};
  for (int p = 1; p <= kCells; ++p) ++seen[kCellOfPosition[p]];
  for (int cell = 1; cell <= kCells; ++cell) EXPECT_EQ(seen[cell], 1) << cell;
}

TEST(LayOutMonth, WeekdayOfTheFirstAndLength) {
  struct Case {
    int month, year;
    int weekday_of_first, days;
  } const cases[] = {
      {1, 1801, 4, 31},   // the first month: 1 January 1801 is day 4, a Thursday
      {9, 1989, 5, 30},   // a Friday
      {2, 2015, 0, 28},   // a Sunday: no leading empty cells, exactly four week rows
      {2, 2000, 2, 29},   // divisible by 400: leap
      {2, 1900, 4, 28},   // divisible by 100 only: not leap
      {2, 2024, 4, 29},
      {5, 2026, 5, 31},   // 31 days from a Friday: the sixth week row
      {8, 2026, 6, 31},   // from a Saturday
      {12, 2026, 2, 31},  // December's length from the 1st of next January
      {12, 2099, 2, 31},  // the last month: there is no next January to count back from
  };
  for (const Case& c : cases) {
    const MonthLayout layout = LayOutMonth(c.month, c.year);
    EXPECT_EQ(layout.weekday_of_first, c.weekday_of_first) << c.month << "/" << c.year;
    EXPECT_EQ(layout.days_in_month, c.days) << c.month << "/" << c.year;
    EXPECT_EQ(layout.day_before_first + 1, quendaro::DAYNUM_OF(c.month, 1, c.year));
  }
}

TEST(CellOfDay, IsTheCellOfTheDaysGridPosition) {
  // Monday 21 December 2026: December starts on a Tuesday (position 2 + 21 =
  // 23), which is week row 3, weekday column 1: cell 6 * 1 + 3 + 1.
  EXPECT_EQ(CellOfDay(82538), 10);
  EXPECT_EQ(CellOfDay(quendaro::DAYNUM_OF(2, 1, 2015)), 1);    // a Sunday 1st: top-left
  EXPECT_EQ(CellOfDay(quendaro::DAYNUM_OF(5, 31, 2026)), 6);   // Sunday of the sixth row
  EXPECT_EQ(CellOfDay(quendaro::kFirstDaynum), 25);            // Thursday, first row
  EXPECT_EQ(CellOfDay(quendaro::kLastDaynum), 29);             // Thursday, fifth row
}

TEST(MonthTitle, NameBlankYearIn14Characters) {
  EXPECT_EQ(MonthTitle(9, 1989), "SEPTEMBER 1989");
  EXPECT_EQ(MonthTitle(5, 1990), "MAY 1990      ");
  EXPECT_EQ(MonthTitle(12, 2099), "DECEMBER 2099 ");
}

TEST(MarkerText, CountAndWordsCentredInTenCharacters) {
  EXPECT_EQ(MarkerText(3, " AM APPT"), " 3 AM APPT");
  EXPECT_EQ(MarkerText(9, " PM APPT"), " 9 PM APPT");
  EXPECT_EQ(MarkerText(10, " AM APPT"), "10 AM APPT");
  EXPECT_EQ(MarkerText(24, " APPT PM"), "24 APPT PM");
  EXPECT_EQ(MarkerText(2, " APPT AM"), " 2 APPT AM");
}

TEST(MonthInRange, January1801ToDecember2099) {
  EXPECT_TRUE(MonthInRange(1, 1801));
  EXPECT_TRUE(MonthInRange(12, 2099));
  EXPECT_FALSE(MonthInRange(12, 1800));
  EXPECT_FALSE(MonthInRange(1, 2100));
}

}  // namespace
}  // namespace calendar
