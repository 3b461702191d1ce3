// quendaro-files: checks, repairs, exports, imports and syncs the
// calendar's file set. See `quendaro-files --help` and the manual page.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_services_posix.h"
#include "platform/real_clock.h"
#include "tools/files/command_line.h"
#include "tools/files/commands.h"

namespace {

void Write(std::FILE* stream, const std::string& text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  tools::Options options;
  std::string error;
  if (!tools::ParseCommandLine(args, &options, &error)) {
    Write(stderr, "quendaro-files: " + error + "\n" + "Try 'quendaro-files --help'.\n");
    return tools::kExitError;
  }
  platform::PosixFileServices files;
  platform::RealClock clock;
  tools::Output output;
  int status = tools::kExitOk;
  switch (options.command) {
    case tools::Command::kHelp:
      output.out = tools::UsageText();
      break;
    case tools::Command::kVersion:
      output.out = "quendaro-files 1.01\n";
      break;
    case tools::Command::kCheck:
      status = tools::RunCheck(files, options.directory, &output);
      break;
    case tools::Command::kRepair:
      status = tools::RunRepair(files, options.directory, clock, &output);
      break;
    case tools::Command::kExport:
      status = tools::RunExport(files, options.directory, options.format, options.output, &output);
      break;
    case tools::Command::kImport:
      status = tools::RunImport(files, options.directory, clock, options.input, options.dry_run,
                                &output);
      break;
    case tools::Command::kSync:
      status = tools::RunSync(files, options.directory, clock, options.input, options.prefer,
                              options.dry_run, &output);
      break;
    case tools::Command::kNone:
      break;
  }
  Write(stdout, output.out);
  std::fflush(stdout);
  Write(stderr, output.err);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? status : tools::kExitError;
}
