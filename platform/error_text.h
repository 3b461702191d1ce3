#pragma once
// The operating system's own words for a failed file call. The storage layer
// reports failures as DOS error numbers (dos_errors.h), which stay the
// calendar's; the companion program speaks to a shell user and names the
// failure as the system's error texts do ("No such file or directory").

#include <string>

#include "platform/file_services.h"

namespace platform {

// The strerror text of the errno that stands behind a DOS error, as
// DosErrorFromErrno made it ("Permission denied" for 5, "No space left on
// device" for 39, ...); a sharing violation is said in words of its own.
std::string SystemErrorText(const DosError& error);

// The strerror text of an errno.
std::string ErrnoText(int error_number);

}  // namespace platform
