#pragma once
// A sound file set made in one go from a list of days, as the calendar
// would have left it had it added them one by one in this order: slot n
// holds the n-th day (status 0x01), remarks take consecutive memo blocks
// with an empty free list, and the key is laid out as a rebuild lays it out.

#include <vector>

#include "platform/devices.h"
#include "tools/files/day.h"
#include "tools/files/file_set_image.h"

namespace tools {

// `clock` stamps the data file's header. The days must have distinct dates.
FileSetImage WriteFileSet(const std::vector<Day>& days, platform::Clock& clock);

}  // namespace tools
