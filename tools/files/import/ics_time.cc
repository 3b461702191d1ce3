#include "tools/files/import/ics_time.h"

#include "platform/local_time.h"

namespace tools {

std::int64_t CivilDays(int year, int month, int day) {
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

namespace {

bool Zoned(const icaltimetype& t) { return !t.is_date && t.zone != nullptr; }

icaltimetype InUtc(icaltimetype t) {
  icaltimezone* utc = icaltimezone_get_utc_timezone();
  if (!Zoned(t) || t.zone == utc) return t;
  icaltimezone_convert_time(&t, const_cast<icaltimezone*>(t.zone), utc);
  t.zone = utc;
  return t;
}

}  // namespace

std::int64_t SecondsOf(const icaltimetype& t) {
  const icaltimetype u = InUtc(t);
  const std::int64_t days = CivilDays(u.year, u.month, u.day);
  if (u.is_date) return days * 86400;
  return days * 86400 + u.hour * 3600 + u.minute * 60 + u.second;
}

icaltimetype AddSeconds(icaltimetype t, std::int64_t seconds) {
  // icaltime_adjust carries over the fields one by one; whole days and the
  // rest go in apart so that no int overflows.
  const std::int64_t days = seconds / 86400;
  icaltime_adjust(&t, static_cast<int>(days), 0, 0, static_cast<int>(seconds - days * 86400));
  return t;
}

std::optional<CalendarTime> LocalCalendarTime(const icaltimetype& t) {
  if (t.is_date) return CalendarTime{t.year, t.month, t.day, 0, 0, true};
  if (!Zoned(t))
    return CalendarTime{t.year, t.month, t.day, t.hour * 60 + t.minute, t.second, false};
  const icaltimetype u = InUtc(t);
  const std::optional<platform::LocalDateTime> local =
      platform::LocalFromUtc({u.year, u.month, u.day, u.hour, u.minute, u.second, 0});
  if (!local) return std::nullopt;
  return CalendarTime{local->year,   local->month, local->day, local->hour * 60 + local->minute,
                      local->second, false};
}

}  // namespace tools
