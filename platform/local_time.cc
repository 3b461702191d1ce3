#include "platform/local_time.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "platform/zone_override.h"

namespace platform {

namespace {

std::tm ToTm(const LocalDateTime& t) {
  std::tm tm{};
  // The C library counts years from 1900 and months from 0: March 2025 becomes 125 and 2.
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // A negative value leaves it to mktime to find out from the zone's rules whether summer time
  // holds.
  tm.tm_isdst = -1;
  return tm;
}

std::optional<LocalDateTime> LocalOf(std::time_t moment) {
  std::tm tm{};
  if (::localtime_r(&moment, &tm) == nullptr) return std::nullopt;
  return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min,         tm.tm_sec,     0};
}

// Zone names are paths below the zone database; nothing may climb out of it.
bool KnownZone(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '_' || c == '-' || c == '+';
    if (!ok) return false;
  }
  const char* database = std::getenv("TZDIR");
  const std::string path = std::string(database ? database : "/usr/share/zoneinfo") + "/" + name;
  struct stat info {};
  // The C library does not report an unknown TZ as an error, so the file is looked for here. A
  // region such as "Europe" is a directory and is refused.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::optional<LocalDateTime> LocalFromUtc(const LocalDateTime& utc) {
  std::tm tm = ToTm(utc);
  tm.tm_isdst = 0;
  const std::time_t moment = ::timegm(&tm);
  if (moment == static_cast<std::time_t>(-1)) return std::nullopt;
  return LocalOf(moment);
}

std::optional<LocalDateTime> LocalFromZone(const std::string& zone_name,
                                           const LocalDateTime& wall) {
  if (!KnownZone(zone_name)) return std::nullopt;
  std::time_t moment;
  {
    // The leading colon has the C library take the rest as the name of a zone file, not as a rule
    // string. The block ends before LocalOf runs, as the machine's own zone must be back by then.
    ZoneOverride zone(":" + zone_name);
    std::tm tm = ToTm(wall);
    moment = std::mktime(&tm);
  }
  if (moment == static_cast<std::time_t>(-1)) return std::nullopt;
  return LocalOf(moment);
}

}  // namespace platform
