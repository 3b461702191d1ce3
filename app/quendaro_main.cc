// The calendar program. With no arguments it runs in the current directory,
// on the terminal it was started from; see app/command_line.h for the rest.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "platform/cell_buffer.h"
#include "platform/files/cached_file_services.h"
#include "platform/files/file_services_posix.h"
#include "platform/help_file.h"
#include "platform/program_exit.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_session.h"
#include "platform/working_directory.h"
#include "shell/halt_report.h"
#include "shell/program/program.h"
#include "shell/run_end.h"
#include "shell/version.h"

namespace {

// Every line the program writes to standard error before the terminal is
// taken over goes through here.
void Complain(std::string_view line) {
  platform::PosixProgramExit().WriteError("quendaro: " + std::string(line) + "\n");
}

}  // namespace

int main(int argc, char* argv[]) {
  const app::Arguments arguments = app::ParseArguments(argc, argv);
  switch (arguments.action) {
    case app::Arguments::Action::kHelp:
      std::fputs(app::HelpText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case app::Arguments::Action::kVersion:
      std::printf("quendaro %.*s\n", static_cast<int>(quendaro::kProgramVersion.size()),
                  quendaro::kProgramVersion.data());
      return std::fflush(stdout) == 0 ? 0 : 1;
    case app::Arguments::Action::kUsageError:
      Complain(arguments.error);
      platform::PosixProgramExit().WriteError(app::UsageText());
      return app::kUsageStatus;
    case app::Arguments::Action::kRun:
      break;
  }

  // Checked before anything is opened or created, and before the terminal's
  // modes are touched.
  const std::string unfit = platform::TerminalUnfitReason(std::getenv("TERM"));
  if (!unfit.empty()) {
    Complain(unfit);
    return app::kUsageStatus;
  }
  std::string why;
  if (!arguments.directory.empty() && !platform::EnterDirectory(arguments.directory, &why)) {
    Complain("cannot work in " + arguments.directory + ": " + why);
    return app::kUsageStatus;
  }

  std::unique_ptr<platform::TerminalSession> terminal = platform::TerminalSession::Start(&why);
  if (!terminal) {
    Complain(why);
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
