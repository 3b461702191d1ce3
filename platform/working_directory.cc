/*
 * Wraps chdir; *reason is written only on failure, from the errno that call left.
 */
#include "platform/working_directory.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool EnterDirectory(const std::string& directory, std::string* reason) {
  if (::chdir(directory.c_str()) == 0) return true;
  *reason = std::strerror(errno);
  return false;
}

}  // namespace platform
