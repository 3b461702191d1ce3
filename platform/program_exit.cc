#include "platform/program_exit.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

bool PosixProgramExit::TerminalAttached() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

void PosixProgramExit::WriteError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report to
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PosixProgramExit::Exit(int status) { _exit(status); }

}  // namespace platform
