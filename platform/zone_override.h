#pragma once
// The machine's time zone (TZ) set for the life of an object and put back
// after, as it was (or unset, when it was not set). For the conversions that
// need the rules of another zone, and for tests that fix the local zone.

#include <string>

namespace platform {

class ZoneOverride {
 public:
  explicit ZoneOverride(const std::string& zone);
  ~ZoneOverride();
  ZoneOverride(const ZoneOverride&) = delete;
  ZoneOverride& operator=(const ZoneOverride&) = delete;

 private:
  bool had_old_ = false;
  std::string old_;
};

}  // namespace platform
