#include "tools/files/date_words.h"

#include <array>

#include "shell/values.h"

namespace tools {

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

bool Digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int Value(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// The day number of a date as written: 0 when the month has no such day or
// it lies outside 1801-2099 (DAYNUM_OF alone rolls 02-30 over into March).
std::int32_t Exact(int year, int month, int day) {
  if (year < 1801 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  const std::int32_t n = quendaro::DAYNUM_OF(month, day, year);
  if (n < quendaro::kFirstDaynum || n > quendaro::kLastDaynum || quendaro::DAY_OF(n) != day ||
      quendaro::MONTH_OF(n) != month) {
    return 0;
  }
  return n;
}

// Sunday first, as quendaro::Weekday counts.
constexpr std::array<const char*, 7> kWeekdays = {"sunday",   "monday", "tuesday", "wednesday",
                                                  "thursday", "friday", "saturday"};

std::optional<DateSpan> Day(std::int64_t n) {
  if (n < quendaro::kFirstDaynum || n > quendaro::kLastDaynum) return std::nullopt;
  return DateSpan{static_cast<std::int32_t>(n), static_cast<std::int32_t>(n)};
}

}  // namespace

std::optional<DateSpan> ReadDate(std::string_view text, std::int32_t today) {
  const std::string word = Lower(text);
  if (word == "today") return Day(today);
  if (word == "tomorrow") return Day(std::int64_t{today} + 1);
  if (word == "yesterday") return Day(std::int64_t{today} - 1);
  if ((word[0] == '+' || word[0] == '-') && word.size() <= 7 && Digits(word.substr(1))) {
    const int n = Value(word.substr(1));
    return Day(std::int64_t{today} + (word[0] == '+' ? n : -n));
  }
  for (int w = 0; w < 7; ++w) {
    const std::string name = kWeekdays[w];
    if (word == name || word == name.substr(0, 3)) {
      const int ahead = (w - quendaro::Weekday(today) + 7) % 7;
      return Day(std::int64_t{today} + (ahead == 0 ? 7 : ahead));
    }
  }
  const auto digits_at = [&word](std::size_t at, std::size_t count) {
    return Digits(std::string_view(word).substr(at, count));
  };
  if (word.size() == 10 && word[4] == '-' && word[7] == '-' && digits_at(0, 4) &&
      digits_at(5, 2) && digits_at(8, 2)) {
    const std::int32_t n =
        Exact(Value(word.substr(0, 4)), Value(word.substr(5, 2)), Value(word.substr(8, 2)));
    if (n == 0) return std::nullopt;
    return DateSpan{n, n};
  }
  if (word.size() == 7 && word[4] == '-' && digits_at(0, 4) && digits_at(5, 2)) {
    const int year = Value(word.substr(0, 4));
    const int month = Value(word.substr(5, 2));
    const std::int32_t first = Exact(year, month, 1);
    if (first == 0) return std::nullopt;
    int last_day = 31;
    while (Exact(year, month, last_day) == 0) --last_day;
    return DateSpan{first, Exact(year, month, last_day)};
  }
  return std::nullopt;
}

std::string NoDateText(const std::string& text) {
  return "'" + text +
         "' is no date from 1801-01-01 to 2099-12-31 (YYYY-MM-DD, YYYY-MM, today, tomorrow, "
         "yesterday, +N, -N or a weekday: see DATES in quendaro-files(1))";
}

std::optional<int> ReadClockTime(std::string_view text, bool end_of_day) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3 ||
      !Digits(text.substr(0, colon)) || !Digits(text.substr(colon + 1))) {
    return std::nullopt;
  }
  const int hour = Value(text.substr(0, colon));
  const int minute = Value(text.substr(colon + 1));
  if (end_of_day && hour == 24 && minute == 0) return 24 * 60;
  if (hour > 23 || minute > 59) return std::nullopt;
  return hour * 60 + minute;
}

}  // namespace tools
