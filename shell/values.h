#pragma once
// The value rules every procedure computes with: BYTE, SHORT, LONG, REAL and
// fixed-length STRING(n); day numbers and clock times; rounding; text
// operations. Texts are std::string holding code-page-437 bytes.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/devices.h"

namespace quendaro {

using BYTE = std::uint8_t;
using SHORT = std::int16_t;
using LONG = std::int32_t;
using REAL = double;

// ---- Assignment and conversion ----------------------------------------------

// A REAL becomes an integer by truncation toward zero; a BYTE keeps the low 8
// bits of that integer, a SHORT the low 16, a LONG the low 32.
BYTE ToByte(REAL value);
SHORT ToShort(REAL value);
LONG ToLong(REAL value);

// Decimal, leading "-" when negative, no blanks, no leading zeros.
std::string NumberText(std::int64_t value);
// The text form of a REAL: at most 14 significant digits, no trailing zeros,
// an integral value without a decimal point (2.5 -> "2.5", 3.0 -> "3",
// 1e20 -> "1E+20"); NaN and infinities read "0".
std::string RealText(REAL value);

// A text read as a number: the decimal number at its start after any blanks,
// an optional sign, digits, an optional point and more digits ("  12AB" is
// 12, "-.5" is -0.5); 0 when there is none or it is too large for a REAL.
REAL LeadingNumber(std::string_view text);

// Text stored into a STRING(n): cut to n characters or padded with blanks.
std::string Fit(std::string_view text, int n);

// A fixed-length text of n characters, always exactly n (blank-padded).
template <int N>
class FixedString {
 public:
  FixedString() : text_(N, ' ') {}
  FixedString(std::string_view text) : text_(Fit(text, N)) {}  // NOLINT: assignment converts
  // Fitted in place: the N characters' storage is kept, nothing is allocated.
  FixedString& operator=(std::string_view text) {
    text_.assign(text.data(), std::min(text.size(), static_cast<std::size_t>(N)));
    text_.resize(static_cast<std::size_t>(N), ' ');
    return *this;
  }
  const std::string& str() const { return text_; }
  operator std::string_view() const { return text_; }  // NOLINT
  static constexpr int size() { return N; }

 private:
  std::string text_;
};

// Joining: left then right, cut to 255 characters.
inline constexpr int kMaxJoin = 255;
std::string Join(std::string_view left, std::string_view right);

// Compares character by character over the shorter length; the rest of the
// longer text is compared with blanks. <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);
inline bool TextEquals(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

// Truth of a value used as a condition.
inline bool IsTrue(REAL number) { return number != 0; }
bool IsTrue(std::string_view text);  // at least one non-blank character

// Arithmetic: division in REAL, by 0 gives 0; MOD with the sign of x, MOD 0 gives 0.
REAL Divide(REAL x, REAL y);
LONG Mod(LONG x, LONG k);

// ---- Day numbers and clock times --------------------------------------------

// Days since 28 December 1800: 1 January 1801 is 4, 31 December 2099 is 109211.
inline constexpr LONG kFirstDaynum = 4;
inline constexpr LONG kLastDaynum = 109211;
// Hundredths of a second since midnight plus 1; half an hour is 180,000.
inline constexpr LONG kHalfHour = 180000;

// Weekday: day number MOD 7, 0 = Sunday.
inline int Weekday(LONG daynum) { return daynum % 7; }

// Today from the clock; a system date outside 1801-2099 gives the nearest end.
LONG DAYNUM_TODAY(platform::Clock& clock);
// The time of day as a clock time, 1 .. 8,640,000.
LONG TIME_NOW(platform::Clock& clock);
// Month, day, year to a day number, with the roll-over of months above 12 and
// days beyond the month; 0 for anything invalid (a day below 1 included).
LONG DAYNUM_OF(LONG month, LONG day, LONG year);
// 0 for a day number outside 4..109211.
LONG DAY_OF(LONG daynum);
LONG MONTH_OF(LONG daynum);
LONG YEAR_OF(LONG daynum);

// ---- Rounding and text operations -------------------------------------------

// value rounded to a multiple of step, half away from zero, with value and
// result normalised to 14 significant digits.
REAL ROUND_TO(REAL value, REAL step);
// Without a width (width < 0) the text's own length; widths above 255 count as 255.
std::string CENTRED(std::string_view text, int width = -1);
std::string TRIM_RIGHT(std::string_view text);
// kNoLength means "not stated" (1, and no padding); a stated length below 1
// counts as 0. Start defaults to 1; -k counts from the end.
inline constexpr int kNoLength = std::numeric_limits<int>::min();
std::string SLICE(std::string_view text, int start = 1, int length = kNoLength);

}  // namespace quendaro
