#pragma once
// Moments given in Coordinated Universal Time or in a named time zone, turned
// into the local date and time of this machine (the TZ rules of the system),
// for appointments that come from other calendars.

#include <optional>
#include <string>

#include "platform/devices.h"

namespace platform {

// The local wall-clock time of the moment `utc` (hundredths ignored);
// nothing when the moment cannot be represented.
std::optional<LocalDateTime> LocalFromUtc(const LocalDateTime& utc);

// The local wall-clock time of the moment that reads `wall` in the zone
// `zone_name` of the system's zone database (e.g. "Europe/Berlin"); nothing
// when the database has no such zone. A wall time that the zone skips or
// repeats at a change of its offset is taken as the zone's own library takes it.
std::optional<LocalDateTime> LocalFromZone(const std::string& zone_name, const LocalDateTime& wall);

}  // namespace platform
