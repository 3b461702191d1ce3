// Day numbers count days from 28 December 1800 (day 0), so that 1 January 1801
// is 4 and the weekday is the day number MOD 7 with 0 = Sunday. Within
// 1801-2099 a year is a leap year when divisible by 4, except 1900.

#include <algorithm>
#include <cstdint>

#include "shell/values.h"

namespace quendaro {

namespace {

constexpr std::int64_t kFirstYear = 1801;
constexpr std::int64_t kLastYear = 2099;

bool IsLeap(std::int64_t year) { return year % 4 == 0 && year != 1900; }

int MonthLength(std::int64_t month, std::int64_t year) {
  constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kLengths[month - 1];
}

// Day number of 1 January of a year in 1801-2099.
std::int64_t FirstOfYear(std::int64_t year) {
  const std::int64_t leap_days = (year - 1) / 4 - (kFirstYear - 1) / 4 - (year > 1900 ? 1 : 0);
  return kFirstDaynum + 365 * (year - kFirstYear) + leap_days;
}

// Day number of day 1 of a month, or 0 when the month or the year is invalid.
std::int64_t FirstOfMonth(std::int64_t month, std::int64_t year) {
  if (month < 1 || month > 12 || year < kFirstYear || year > kLastYear) return 0;
  std::int64_t daynum = FirstOfYear(year);
  for (std::int64_t m = 1; m < month; ++m) daynum += MonthLength(m, year);
  return daynum;
}

struct Date {
  LONG year = 0;
  LONG month = 0;
  LONG day = 0;
};

Date Split(LONG daynum) {
  if (daynum < kFirstDaynum || daynum > kLastDaynum) return {};
  // 1461 days every 4 years gives a year at most one off either way (the
  // leap year closes each cycle of four; 1900 lacks its leap day).
  std::int64_t year = kFirstYear + (std::int64_t{daynum} - kFirstDaynum) * 4 / 1461;
  while (year < kLastYear && FirstOfYear(year + 1) <= daynum) ++year;
  while (FirstOfYear(year) > daynum) --year;
  std::int64_t rest = daynum - FirstOfYear(year);
  LONG month = 1;
  while (rest >= MonthLength(month, year)) rest -= MonthLength(month++, year);
  return {static_cast<LONG>(year), month, static_cast<LONG>(rest + 1)};
}

}  // namespace

LONG DAYNUM_OF(LONG month, LONG day, LONG year) {
  std::int64_t y = year;
  std::int64_t m = month;
  if (y < 100) y += 1900;
  if (day < 1) return 0;
  if (m > 12) {  // 13 is January of the next year, 25 the one after, ...
    y += (m - 1) / 12;
    m = (m - 1) % 12 + 1;
  }
  const std::int64_t first = FirstOfMonth(m, y);
  if (first == 0) return 0;
  const std::int64_t daynum = first + day - 1;
  return daynum <= kLastDaynum ? static_cast<LONG>(daynum) : 0;
}

LONG DAY_OF(LONG daynum) { return Split(daynum).day; }
LONG MONTH_OF(LONG daynum) { return Split(daynum).month; }
LONG YEAR_OF(LONG daynum) { return Split(daynum).year; }

LONG DAYNUM_TODAY(platform::Clock& clock) {
  const platform::LocalDateTime now = clock.Now();
  if (now.year < kFirstYear) return kFirstDaynum;
  if (now.year > kLastYear) return kLastDaynum;
  return DAYNUM_OF(now.month, now.day, now.year);
}

LONG TIME_NOW(platform::Clock& clock) {
  const platform::LocalDateTime now = clock.Now();
  const LONG hundredths = ((now.hour * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths;
  // A leap second (23:59:60) stays on the last hundredth of the day.
  return std::clamp<LONG>(hundredths + 1, 1, 8640000);
}

}  // namespace quendaro
