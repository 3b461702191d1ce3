// The calendar takes no arguments: it runs in the current directory, on the
// terminal it was started from.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/cached_file_services.h"
#include "platform/cell_buffer.h"
#include "platform/file_services_posix.h"
#include "platform/help_file.h"
#include "platform/program_exit.h"
#include "platform/terminal_session.h"
#include "shell/halt_report.h"
#include "shell/program/program.h"
#include "shell/run_end.h"

int main() {
  std::string why;
  std::unique_ptr<platform::TerminalSession> terminal = platform::TerminalSession::Start(&why);
  if (!terminal) {
    std::fprintf(stderr, "quendaro: %s\n", why.c_str());
    return 1;
  }

  platform::CellBuffer screen;
  platform::PosixFileServices disk;
  // The file set is held against other writers while it is open, so its
  // pages can be kept: look ups then seldom reach the disk.
  platform::CachedFileServices files(disk);
  platform::PathHelpFiles help_files;
  platform::PosixProgramExit exit;
  quendaro::RunEnd run_end;
  run_end.SetRestoreTerminal([&] { terminal->Restore(); });
  quendaro::HaltReport halt(screen, terminal->display(), terminal->keys(), terminal->clock(),
                            run_end, exit);

  program::Program program({screen, terminal->display(), terminal->keys(), terminal->speaker(),
                            terminal->clock(), terminal->printer(), files, help_files},
                           {halt, run_end, exit});
  program.Run();
  run_end.RestoreTerminal();
  return 0;
}
