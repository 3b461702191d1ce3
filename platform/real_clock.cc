/*
 * Splits one reading of the system clock into local calendar fields, so the seconds and hundredths
 * belong together.
 */
#include "platform/real_clock.h"

#include <time.h>

namespace platform {

LocalDateTime RealClock::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  LocalDateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second counts as :59
  // Cut off, not rounded: 999,999,999 ns gives 99.
  t.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return t;
}

}  // namespace platform
