#pragma once
// Writing every byte to a file descriptor, through interrupted and partial
// writes. Uses nothing but write(2), so a signal handler may call it.

#include <string_view>

namespace platform {

// False when a write failed (the terminal or pipe is gone); what was written
// before stays written.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace platform
