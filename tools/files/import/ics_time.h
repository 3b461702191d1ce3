#pragma once
// The time rules of every iCalendar the file set reads or writes (import,
// and the vdir items of sync): civil dates as 64-bit day numbers, moments as
// 64-bit seconds, and a moment of another calendar turned into this
// machine's wall clock. Nothing here passes through a 32-bit moment or
// libical's time_t conversions, so every day from 1801 to 2099 (and far
// around it) comes out exact: libical's own icaltime_as_timet and
// icaltime_subtract give nothing before 14 December 1901.
//
// Zones: a time with a zone (UTC, a VTIMEZONE of the file, or a zone of the
// system's database that libical found for its TZID) is put into UTC by
// libical's icaltimezone_convert_time, which works on the fields of the time
// with the zone's own offsets (the local mean time of a zone before its first
// standard time included), and from UTC into the machine's local time by the
// C library with its 64-bit time.

#include <libical/ical.h>

#include <cstdint>
#include <optional>

namespace tools {

// Days since 1 January 1970 of a civil (proleptic Gregorian) date.
std::int64_t CivilDays(int year, int month, int day);

// A wall-clock time in the calendar's own terms: the date and the minutes
// since its midnight (seconds kept apart, so that a time off the minute can
// be told).
struct CalendarTime {
  int year = 0, month = 0, day = 0;
  int minute = 0;  // 0 for a date
  int second = 0;
  bool date_only = false;

  std::int64_t Days() const { return CivilDays(year, month, day); }
  std::int64_t Minutes() const { return Days() * 1440 + minute; }
};

// Seconds since 1970-01-01 00:00 of `t`: of its UTC moment when it has a
// zone, of its wall time when it is floating, of its midnight when a date.
std::int64_t SecondsOf(const icaltimetype& t);

// `t` moved on by `seconds` (which may be negative), in its own zone and
// form, as a duration adds to a wall time.
icaltimetype AddSeconds(icaltimetype t, std::int64_t seconds);

// The wall time of `t` on this machine: a date or a floating time as it is
// written, a zoned time converted. Nothing when the C library cannot
// represent the moment.
std::optional<CalendarTime> LocalCalendarTime(const icaltimetype& t);

}  // namespace tools
