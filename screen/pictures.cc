/*
 * Turns numbers and texts into the fixed-width text of a display picture and reads such text back.
 * PictureOfText hands number pictures to PictureOfNumber, which picks the formatter;
 * NumberOfPicture runs the matching reader. Formatters answer out-of-range values with blanks of
 * full width and readers answer text they cannot parse with 0, so a blank field and 0 stand for
 * each other. The character positions in DateValue and TimeValue must match what DateText and
 * TimeText write.
 */
#include "screen/pictures.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace screen {

using quendaro::LONG;
using quendaro::REAL;

namespace {

constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr LONG kHundredthsPerDay = 8640000;

// A number too long for the width keeps its leading digits, so 123 in 2 cells gives "12" and the
// field never outgrows its cells.
std::string RightAligned(LONG n, int width) {
  std::string digits = quendaro::NumberText(n);
  if (static_cast<int>(digits.size()) >= width) return digits.substr(0, width);
  return std::string(width - digits.size(), ' ') + digits;
}

// A number's text for a plain display: integers without a decimal point, other
// values with up to 14 significant digits and no trailing zeros.
std::string PlainNumber(REAL value) {
  // The bound keeps the cast within 64 bits; infinities and NaN fail the first test and go to
  // snprintf.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
    return quendaro::NumberText(static_cast<std::int64_t>(value));
  }
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.14g", value);
  return buffer;
}

// Reads an unsigned decimal of `digits` places at text[at], blanks in front allowed.
bool ReadNumber(std::string_view text, std::size_t at, std::size_t digits, int* out) {
  if (at + digits > text.size()) return false;
  int n = 0;
  bool any = false;
  for (std::size_t i = at; i < at + digits; ++i) {
    char c = text[i];
    // Blanks count only before the first digit: " 5" reads as 5, "5 " is refused.
    if (c == ' ' && !any) continue;
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
    any = true;
  }
  *out = n;
  // All blanks is a failure, not a zero.
  return any;
}

std::string DateText(LONG daynum) {
  if (daynum < quendaro::kFirstDaynum || daynum > quendaro::kLastDaynum) {
    return std::string(11, ' ');
  }
  std::string text = kMonths[quendaro::MONTH_OF(daynum) - 1];
  text += ' ';
  text += RightAligned(quendaro::DAY_OF(daynum), 2);
  text += ',';
  text += RightAligned(quendaro::YEAR_OF(daynum), 4);
  return text;
}

LONG DateValue(std::string_view text) {
  if (text.size() < 11) return 0;
  int month = 0;
  for (int m = 0; m < 12; ++m) {
    if (text.substr(0, 3) == kMonths[m]) month = m + 1;
  }
  int day = 0;
  int year = 0;
  // In "DEC  5,2026" the day is at 4-5, the comma at 6 and the year at 7-10; the size check above
  // makes these indexes valid.
  if (month == 0 || text[6] != ',' || !ReadNumber(text, 4, 2, &day) ||
      !ReadNumber(text, 7, 4, &year)) {
    return 0;
  }
  return quendaro::DAYNUM_OF(month, day, year);
}

std::string TimeText(LONG clock) {
  if (clock < 1 || clock > kHundredthsPerDay) return std::string(7, ' ');
  // Clock times count hundredths of a second from 1 at midnight, 6000 to the minute: 540001 gives
  // minute 90, " 1:30AM". Seconds are dropped.
  const LONG minutes_of_day = (clock - 1) / 6000;
  const int hour = static_cast<int>(minutes_of_day / 60);
  const int minute = static_cast<int>(minutes_of_day % 60);
  const int shown_hour = hour % 12 == 0 ? 12 : hour % 12;
  std::string text = RightAligned(shown_hour, 2);
  text += ':';
  text += static_cast<char>('0' + minute / 10);
  text += static_cast<char>('0' + minute % 10);
  text += hour < 12 ? "AM" : "PM";
  return text;
}

LONG TimeValue(std::string_view text) {
  if (text.size() < 7 || text[2] != ':') return 0;
  int hour = 0;
  int minute = 0;
  if (!ReadNumber(text, 0, 2, &hour) || !ReadNumber(text, 3, 2, &minute)) return 0;
  if (hour < 1 || hour > 12 || minute > 59) return 0;
  std::string_view half = text.substr(5, 2);
  if (half != "AM" && half != "PM") return 0;
  // 12 becomes 0 first, so 12AM is hour 0 and 12PM is hour 12.
  hour %= 12;
  if (half == "PM") hour += 12;
  // Gives the first hundredth of the minute shown, so a time with seconds does not come back
  // exactly.
  return (hour * 60 + minute) * 6000 + 1;
}

}  // namespace

bool IsNumberPicture(Picture picture) {
  return picture == Picture::kTwoDigit || picture == Picture::kDate || picture == Picture::kTime;
}

std::string PictureOfNumber(REAL value, Picture picture) {
  const LONG n = quendaro::ToLong(value);
  switch (picture) {
    case Picture::kTwoDigit: return n == 0 ? std::string(2, ' ') : RightAligned(n, 2);
    case Picture::kDate: return DateText(n);
    case Picture::kTime: return TimeText(n);
    case Picture::kText17: return quendaro::Fit(PlainNumber(value), 17);
    case Picture::kNone: break;
  }
  return PlainNumber(value);
}

std::string PictureOfText(std::string_view text, Picture picture) {
  if (IsNumberPicture(picture)) return PictureOfNumber(quendaro::LeadingNumber(text), picture);
  if (picture == Picture::kText17) return quendaro::Fit(text, 17);
  return std::string(text);
}

REAL NumberOfPicture(std::string_view text, Picture picture) {
  switch (picture) {
    case Picture::kDate: return DateValue(text);
    case Picture::kTime: return TimeValue(text);
    case Picture::kTwoDigit:
    case Picture::kText17:
    case Picture::kNone: break;
  }
  return quendaro::LeadingNumber(text);
}

}  // namespace screen
