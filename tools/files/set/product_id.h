#pragma once
// The PRODID of every iCalendar file quendaro-files writes (exports and the
// vdir's items): the program and its version, in the form RFC 5545 shows.

#include <string>

#include "shell/version.h"

namespace tools {

inline std::string ProductId() {
  return "-//Quendaro//quendaro-files " + std::string(quendaro::kVersion) + "//EN";
}

}  // namespace tools
