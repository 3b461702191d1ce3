#pragma once
// The operating system's own words for a failed file call. The storage layer
// reports failures as DOS error numbers (dos_errors.h), which stay the
// calendar's; the companion program speaks to a shell user and names the
// failure as the system's error texts do ("No such file or directory").

#include <string>

#include "platform/files/file_services.h"

namespace platform {

// The operating system's words for a DOS error: the strerror text of the
// errno it was made from when that is known ("Read-only file system"), else
// of the first errno that gives its number ("Permission denied" for 5, "No
// space left on device" for 39, ...); a sharing violation and the refused
// links and special files are said in words of their own.
std::string SystemErrorText(const DosError& error);

// The strerror text of an errno.
std::string ErrnoText(int error_number);

}  // namespace platform
