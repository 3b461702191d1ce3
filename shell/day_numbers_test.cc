/*
 * Checks the conversions between dates and day numbers, and the time of day in hundredths, against
 * fixed values and against each other. Tables cover the ends of the range and the roll-over of
 * months and days, and two sweeps run through the whole range of dates and through the seconds of
 * a day. The clock tests set a FixedClock, so their results don't depend on the machine's time.
 */
#include <gtest/gtest.h>

#include "platform/headless.h"
#include "shell/values.h"

namespace quendaro {
namespace {

struct DateCase {
  LONG month, day, year;
  LONG daynum;
};

TEST(DayNumbers, AnchorsAndRollOver) {
  // Month 13 of 1990 carries one year and becomes January 1991, and surplus days count on from the
  // first of the month, so 30 February 1991 is 2 March. Nothing carries backwards: a month or day
  // below 1 gives 0.
  const DateCase kCases[] = {
      {1, 1, 1801, 4},         // the first valid day
      {1, 1, 1900, 36163},
      {12, 31, 2099, 109211},  // the last valid day
      {12, 31, 1800, 0},       // before the range
      {1, 1, 2100, 0},         // after the range
      {13, 1, 1990, DAYNUM_OF(1, 1, 1991)},
      {2, 30, 1991, DAYNUM_OF(3, 2, 1991)},
      {0, 1, 1990, 0},
      {12, 32, 2099, 0},
      {2, 29, 1900, DAYNUM_OF(3, 1, 1900)},  // 1900 is no leap year
      {25, 1, 1990, DAYNUM_OF(1, 1, 1992)},
      {12, 31, 99, DAYNUM_OF(12, 31, 1999)},  // a year below 100 is 19xx
      {13, 1, 99, DAYNUM_OF(1, 1, 2000)},
      {1, 0, 1990, 0},                        // a day below 1
      {1, -5, 1990, 0},
      {-1, 1, 1990, 0},
      {1, 400, 2099, 0},                      // rolls past the last day
      {1, 365, 1991, DAYNUM_OF(12, 31, 1991)},
      {2147483647, 1, 1990, 0},
  };
  for (const DateCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << "/" << c.year);
    EXPECT_EQ(DAYNUM_OF(c.month, c.day, c.year), c.daynum);
  }
  EXPECT_NE(DAYNUM_OF(2, 29, 2000), DAYNUM_OF(3, 1, 2000));  // 2000 is a leap year
  // A difference of 2 leaves room for 29 February; the 1 for the year 1900 shows there is none.
  EXPECT_EQ(DAYNUM_OF(3, 1, 2000) - DAYNUM_OF(2, 28, 2000), 2);
  EXPECT_EQ(DAYNUM_OF(3, 1, 1900) - DAYNUM_OF(2, 28, 1900), 1);
}

TEST(DayNumbers, LastDayOfMonthIsTheDayBeforeTheFirstOfTheNext) {
  EXPECT_EQ(DAY_OF(DAYNUM_OF(2 + 1, 1, 1992) - 1), 29);
  EXPECT_EQ(DAY_OF(DAYNUM_OF(2 + 1, 1, 1991) - 1), 28);
  EXPECT_EQ(DAY_OF(DAYNUM_OF(12 + 1, 1, 1991) - 1), 31);
}

TEST(DayNumbers, Weekdays) {
  EXPECT_EQ(Weekday(4), 4);  // 1 January 1801 was a Thursday
  EXPECT_EQ(Weekday(DAYNUM_OF(1, 1, 2000)), 6);   // Saturday
  EXPECT_EQ(Weekday(DAYNUM_OF(12, 25, 1989)), 1); // Monday
}

TEST(DayNumbers, SplitIsTheInverseOverTheWholeRange) {
  LONG expected = kFirstDaynum;
  for (LONG year = 1801; year <= 2099; ++year) {
    for (LONG month = 1; month <= 12; ++month) {
      // The loop knows no month lengths. After 31 January, day 32 rolls over to 1 February and
      // still equals expected, so it is MONTH_OF, now 2, that ends the loop.
      for (LONG day = 1; DAYNUM_OF(month, day, year) == expected && MONTH_OF(expected) == month;
           ++day) {
        ASSERT_EQ(DAY_OF(expected), day);
        ASSERT_EQ(YEAR_OF(expected), year);
        ++expected;
      }
    }
  }
  // A wrong DAYNUM_OF or MONTH_OF only ends the day loop early, without failing there; this final
  // count is what reveals it.
  EXPECT_EQ(expected, kLastDaynum + 1);  // every day number was reached in order
}

TEST(DayNumbers, SplitOutsideTheRangeGivesZero) {
  for (LONG daynum : {0, 3, kLastDaynum + 1, -1}) {
    EXPECT_EQ(DAY_OF(daynum), 0);
    EXPECT_EQ(MONTH_OF(daynum), 0);
    EXPECT_EQ(YEAR_OF(daynum), 0);
  }
}

TEST(DayNumbers, TodayClampsToTheRange) {
  struct Case {
    platform::LocalDateTime now;
    LONG daynum;
  };
  // Years outside the range take its nearest end, where DAYNUM_OF itself would give 0.
  const Case kCases[] = {
      {{1991, 3, 2}, DAYNUM_OF(3, 2, 1991)},
      {{1801, 1, 1}, kFirstDaynum},
      {{2099, 12, 31}, kLastDaynum},
      {{1970, 1, 1}, DAYNUM_OF(1, 1, 1970)},
      {{1800, 6, 1}, kFirstDaynum},
      {{2100, 1, 1}, kLastDaynum},
      {{2150, 7, 4}, kLastDaynum},
  };
  for (const Case& c : kCases) {
    platform::FixedClock clock(c.now);
    EXPECT_EQ(DAYNUM_TODAY(clock), c.daynum) << c.now.year;
  }
}

TEST(ClockTime, HundredthsSinceMidnightPlusOne) {
  struct Case {
    int hour, minute, second, hundredths;
    LONG time;
  };
  // Half past midnight is 30 * 60 * 100 = 180000 hundredths, plus 1. The leap second comes to
  // 8640051 and is cut back to 8640000.
  const Case kCases[] = {
      {0, 0, 0, 0, 1},
      {0, 0, 0, 1, 2},
      {0, 30, 0, 0, 180001},
      {0, 14, 59, 99, 90000},
      {23, 59, 59, 99, 8640000},
      {23, 59, 60, 50, 8640000},  // a leap second stays within the day
  };
  for (const Case& c : kCases) {
    platform::FixedClock clock({2000, 1, 1, c.hour, c.minute, c.second, c.hundredths});
    EXPECT_EQ(TIME_NOW(clock), c.time) << c.hour << ":" << c.minute << ":" << c.second;
  }
}

TEST(ClockTime, NeverZeroAndWithinFortyEightHalfHoursAllDay) {
  platform::FixedClock clock;
  for (int hour = 0; hour < 24; ++hour) {
    for (int minute = 0; minute < 60; ++minute) {
      for (int second = 0; second < 60; ++second) {
        for (int hundredths : {0, 99}) {
          clock.Set({2000, 1, 1, hour, minute, second, hundredths});
          const LONG time = TIME_NOW(clock);
          ASSERT_GE(time, 1);
          ASSERT_LE(time, 48 * kHalfHour);
          // Without taking off the 1 that TIME_NOW adds, a time of 48 * kHalfHour would fall in
          // half hour 48, one past the last.
          ASSERT_LT((time - 1) / kHalfHour, 48);  // the half hour it lies in, 0-47
        }
      }
    }
  }
}

}  // namespace
}  // namespace quendaro
