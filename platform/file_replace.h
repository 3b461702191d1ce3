#pragma once
// Putting a finished file in the place of another: the companion program
// writes a mended file set beside the old one and then moves it into place.

#include <string>

#include "platform/file_services.h"

namespace platform {

// Renames `from` to `to` in one step (a file already named `to` is replaced,
// never left half-written), then forces the directory entry to disk, so that
// after a power loss either the old or the new file carries the name.
DosError ReplaceFile(const std::string& from, const std::string& to);

}  // namespace platform
