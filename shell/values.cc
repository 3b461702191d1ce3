#include "shell/values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quendaro {

namespace {

// The integer value of a REAL, truncated toward zero, reduced to its low 32
// bits. fmod is exact, so even values far beyond 32 bits keep the right bits;
// a NaN or an infinity has no integer value and counts as 0.
std::uint32_t Low32(REAL value) {
  if (!std::isfinite(value)) return 0;
  REAL low = std::fmod(std::trunc(value), 4294967296.0);  // -2^32 < low < 2^32
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(low));
}

// A REAL written with 14 significant decimal digits and read back: the
// digits beyond the 14th are the noise of binary fractions.
REAL Normalise14(REAL value) {
  if (!std::isfinite(value) || value == 0) return value;
  char text[40];
  std::snprintf(text, sizeof text, "%.13e", value);
  return std::strtod(text, nullptr);
}

}  // namespace

REAL LeadingNumber(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  const std::size_t begin = i;
  if (text[i] == '-' || text[i] == '+') ++i;
  const auto digits = [&] {
    std::size_t n = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++n;
    return n;
  };
  std::size_t count = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    count += digits();
  }
  if (count == 0) return 0;
  const REAL value = std::strtod(std::string(text.substr(begin, i - begin)).c_str(), nullptr);
  return std::isfinite(value) ? value : 0;  // hundreds of digits are no number
}

BYTE ToByte(REAL value) { return static_cast<BYTE>(Low32(value)); }
SHORT ToShort(REAL value) { return static_cast<SHORT>(Low32(value)); }
LONG ToLong(REAL value) { return static_cast<LONG>(Low32(value)); }

std::string NumberText(std::int64_t value) { return std::to_string(value); }

std::string RealText(REAL value) {
  if (!std::isfinite(value)) return "0";
  char text[40];
  std::snprintf(text, sizeof text, "%.14G", Normalise14(value));
  return text;
}

std::string Fit(std::string_view text, int n) {
  if (n <= 0) return {};
  std::string fitted(text.substr(0, static_cast<std::size_t>(n)));
  fitted.resize(static_cast<std::size_t>(n), ' ');
  return fitted;
}

std::string Join(std::string_view left, std::string_view right) {
  std::string joined(left.substr(0, kMaxJoin));
  joined += right.substr(0, kMaxJoin - joined.size());
  return joined;
}

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t longer = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < longer; ++i) {
    const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

bool IsTrue(std::string_view text) { return text.find_first_not_of(' ') != std::string_view::npos; }

REAL Divide(REAL x, REAL y) { return y == 0 ? 0 : x / y; }

LONG Mod(LONG x, LONG k) {
  if (k == 0 || k == -1) return 0;  // k = -1 always leaves 0 (and spares INT_MIN % -1)
  return x % k;
}

REAL ROUND_TO(REAL value, REAL step) {
  if (step == 0 || value == 0) return 0;
  // The quotient is normalised as well: 1.005 / 0.01 is 100.49999999999999 in
  // binary, and would otherwise round down although 1.005 lies half-way.
  const REAL q = Normalise14(Normalise14(value) / step);
  const REAL whole = std::trunc(q < 0 ? q - 0.5 : q + 0.5);
  return Normalise14(whole * step);
}

}  // namespace quendaro
