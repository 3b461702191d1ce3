#include "platform/zone_override.h"

#include <stdlib.h>
#include <time.h>

#include <cstdlib>

namespace platform {

ZoneOverride::ZoneOverride(const std::string& zone) {
  const char* old = std::getenv("TZ");
  had_old_ = old != nullptr;
  if (had_old_) old_ = old;
  ::setenv("TZ", zone.c_str(), 1);
  ::tzset();
}

ZoneOverride::~ZoneOverride() {
  if (had_old_) {
    ::setenv("TZ", old_.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace platform
