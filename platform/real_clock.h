#pragma once
// The system's local date and time.

#include "platform/devices.h"

namespace platform {

class RealClock : public Clock {
 public:
  // Local time (the TZ rules of the system), to the hundredth of a second.
  LocalDateTime Now() override;
};

}  // namespace platform
