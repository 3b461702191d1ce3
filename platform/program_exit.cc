#include "platform/program_exit.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/visible_text.h"
#include "platform/write_all.h"

namespace platform {

void ProgramExit::Exit(int status) {
  End(status);
  // End never returns; the compiler cannot see that through a virtual call.
  std::abort();
}

void ProgramExit::WriteError(std::string_view text) { WriteVisibleError(VisibleLines(text)); }

bool PosixProgramExit::TerminalAttached() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

void PosixProgramExit::WriteVisibleError(std::string_view bytes) {
  WriteAll(STDERR_FILENO, bytes);  // a failure leaves nowhere to report to
}

void PosixProgramExit::End(int status) { _exit(status); }

}  // namespace platform
