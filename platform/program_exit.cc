#include "platform/program_exit.h"

#include <unistd.h>

#include "platform/write_all.h"

namespace platform {

bool PosixProgramExit::TerminalAttached() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

void PosixProgramExit::WriteError(std::string_view text) {
  WriteAll(STDERR_FILENO, text);  // a failure leaves nowhere to report to
}

void PosixProgramExit::Exit(int status) { _exit(status); }

}  // namespace platform
