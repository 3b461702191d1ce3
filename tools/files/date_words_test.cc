#include "tools/files/date_words.h"

#include <gtest/gtest.h>

#include "shell/values.h"

namespace tools {
namespace {

std::int32_t D(int year, int month, int day) { return quendaro::DAYNUM_OF(month, day, year); }

// Thursday 24 December 2026 is today throughout.
TEST(DateWords, ReadsEveryFormOfDate) {
  const std::int32_t today = D(2026, 12, 24);
  ASSERT_EQ(quendaro::Weekday(today), 4);
  struct Case {
    const char* text;
    std::int32_t first, last;  // 0: no date
  };
  const Case cases[] = {
      {"2026-12-24", today, today},
      {"1801-01-01", quendaro::kFirstDaynum, quendaro::kFirstDaynum},
      {"2099-12-31", quendaro::kLastDaynum, quendaro::kLastDaynum},
      {"today", today, today},
      {"Today", today, today},
      {"TOMORROW", today + 1, today + 1},
      {"yesterday", today - 1, today - 1},
      {"+0", today, today},
      {"+3", today + 3, today + 3},
      {"-10", today - 10, today - 10},
      {"+400", D(2028, 1, 28), D(2028, 1, 28)},
      // The next such day after today: a Thursday names the one a week on.
      {"friday", today + 1, today + 1},
      {"fri", today + 1, today + 1},
      {"Monday", D(2026, 12, 28), D(2026, 12, 28)},
      {"wed", today + 6, today + 6},
      {"thursday", today + 7, today + 7},
      {"thu", today + 7, today + 7},
      // A month: all of its days.
      {"2027-02", D(2027, 2, 1), D(2027, 2, 28)},
      {"2028-02", D(2028, 2, 1), D(2028, 2, 29)},
      {"1900-02", D(1900, 2, 1), D(1900, 2, 28)},
      {"2099-12", D(2099, 12, 1), quendaro::kLastDaynum},
      {"1801-01", quendaro::kFirstDaynum, D(1801, 1, 31)},
      // No date at all.
      {"2027-02-30", 0, 0},
      {"2027-02-29", 0, 0},
      {"1900-02-29", 0, 0},
      {"2027-04-31", 0, 0},
      {"2027-13-01", 0, 0},
      {"2027-00-10", 0, 0},
      {"2027-01-00", 0, 0},
      {"1800-12-31", 0, 0},
      {"2100-01-01", 0, 0},
      {"1800-12", 0, 0},
      {"2100-01", 0, 0},
      {"2027-13", 0, 0},
      {"2027-1-1", 0, 0},
      {"27-01-01", 0, 0},
      {"2027-01-01x", 0, 0},
      {"2027/01/01", 0, 0},
      {"+", 0, 0},
      {"-", 0, 0},
      {"+3d", 0, 0},
      {"+ 3", 0, 0},
      {"+9999999", 0, 0},
      {"+100000", 0, 0},
      {"-82540", 0, 0},
      {"fr", 0, 0},
      {"fridays", 0, 0},
      {"next friday", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<DateSpan> read = ReadDate(c.text, today);
    if (c.first == 0) {
      EXPECT_FALSE(read.has_value());
      continue;
    }
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->first, c.first);
    EXPECT_EQ(read->last, c.last);
  }
}

// Relative dates stop at the ends of the calendar.
TEST(DateWords, RelativeDatesStayWithin1801To2099) {
  const std::int32_t first = quendaro::kFirstDaynum, last = quendaro::kLastDaynum;
  EXPECT_FALSE(ReadDate("yesterday", first));
  EXPECT_FALSE(ReadDate("-1", first));
  EXPECT_FALSE(ReadDate("tomorrow", last));
  EXPECT_FALSE(ReadDate("+1", last));
  EXPECT_EQ(ReadDate("+0", last)->first, last);
  // 31 December 2099 is a Thursday: no Friday follows it.
  EXPECT_FALSE(ReadDate("friday", last));
  EXPECT_EQ(ReadDate("-109207", last)->first, first);
}

TEST(DateWords, ReadsTimesOfDay) {
  const std::pair<const char*, int> cases[] = {
      {"08:00", 480}, {"8:00", 480}, {"00:00", 0}, {"23:59", 1439}, {"12:30", 750},
      {"24:00", -1},  {"8", -1},     {"8:0", -1},  {"08:60", -1},   {"008:00", -1},
      {"08:00x", -1}, {":30", -1},   {"-1:00", -1}, {"", -1},
  };
  for (const auto& [text, minutes] : cases) {
    SCOPED_TRACE(text);
    const std::optional<int> read = ReadClockTime(text);
    EXPECT_EQ(read.value_or(-1), minutes);
  }
  EXPECT_EQ(ReadClockTime("24:00", /*end_of_day=*/true).value_or(-1), 1440);
  EXPECT_FALSE(ReadClockTime("24:30", /*end_of_day=*/true));
}

}  // namespace
}  // namespace tools
