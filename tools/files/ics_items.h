#pragma once
// The items of an iCalendar file: each VEVENT goes to the day and half hour
// in which it starts, in local time (floating times as they stand, UTC and
// TZID times converted through the system's zone database); an all-day
// event and an event's DESCRIPTION go to the day's remark. A recurrence is
// expanded up to kMaxOccurrences within 1801-2099; what lies beyond, rule
// parts that are not expanded, cancelled events and components other than
// events are reported.

#include <string_view>

#include "tools/files/import_items.h"

namespace tools {

inline constexpr int kMaxOccurrences = 500;

ImportInput ReadIcsItems(std::string_view text);

}  // namespace tools
