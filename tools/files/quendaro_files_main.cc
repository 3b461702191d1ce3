// quendaro-files: checks, repairs, exports, imports and syncs the
// calendar's file set, adds to its days, and shows, searches and announces
// them. See `quendaro-files --help` and the manual page.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files/file_services_posix.h"
#include "platform/files/output_file.h"
#include "platform/real_clock.h"
#include "platform/terminal/standard_output.h"
#include "shell/values.h"
#include "shell/version.h"
#include "tools/files/command_line.h"
#include "tools/files/commands.h"
#include "tools/files/day_commands.h"
#include "tools/files/set/cut_off_save.h"

namespace {

// An empty text makes no call at all, so a run without errors leaves standard error untouched.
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
  // Results go to standard output as they are made, written front to back.
  platform::OutputFile standard_output;
  standard_output.UseStandardOutput();
  tools::Output output;
  output.stream = [&standard_output](std::string_view text) {
    return standard_output.Write(text);
  };
  int status = tools::kExitOk;
  // agenda, search and remind pass their results on as they grow, through
  // the same output.
  tools::Results results([&output](const std::string& text) { output.Send(text); });
  const tools::Printing printing{platform::ColourOnStandardOutput()};
  if (options.command != tools::Command::kHelp && options.command != tools::Command::kVersion) {
    const tools::CutOffSave undone = tools::UndoCutOffSave(files, options.directory);
    if (!undone.why.empty()) {
      Write(stderr, "quendaro-files: " + undone.why + "\n");
      return undone.held ? tools::kExitHeld : tools::kExitError;
    }
  }
  switch (options.command) {
    case tools::Command::kHelp:
      output.Send(tools::UsageText());
      break;
    case tools::Command::kVersion:
      output.Send("quendaro-files " + std::string(quendaro::kVersion) + "\n");
      break;
    case tools::Command::kCheck:
      status = tools::RunCheck(files, options.directory, &output);
      break;
    case tools::Command::kRepair:
      status = tools::RunRepair(files, options.directory, clock, &output);
      break;
    case tools::Command::kExport: {
      // The dates as every command reads them; 1801-2099 when not given.
      tools::DayRange range;
      if (!tools::DayRangeOf(options, quendaro::DAYNUM_TODAY(clock), quendaro::kFirstDaynum,
                             quendaro::kLastDaynum, &range, &output.err)) {
        status = tools::kExitError;
        break;
      }
      status = tools::RunExport(files, options.directory,
                                tools::ExportRequest{options.format, options.output, range.first,
                                                     range.last},
                                &output);
      break;
    }
    case tools::Command::kAdd:
      status = tools::RunAdd(files, clock, options, &output);
      break;
    case tools::Command::kImport:
      status = tools::RunImport(files, options.directory, clock, options.input, options.dry_run,
                                &output, options.clash);
      break;
    case tools::Command::kAgenda:
      status = tools::RunAgenda(files, clock, options, printing, &results, &output.err);
      break;
    case tools::Command::kSearch:
      status = tools::RunSearch(files, clock, options, printing, &results, &output.err);
      break;
    case tools::Command::kRemind:
      status = tools::RunRemind(files, clock, options, printing, &results, &output.err);
      break;
    case tools::Command::kSync:
      status = tools::RunSync(files, options.directory, clock, options.input, options.prefer,
                              options.dry_run, &output, options.horizon);
      break;
    case tools::Command::kNone:
      break;
  }
  results.Finish();
  // What a command gathered instead of sending it on.
  output.Send(output.out);
  if (output.stream_error != 0) {
    output.err += "quendaro-files: " + tools::ErrnoProblem("standard output", output.stream_error) +
                  "\n";
    status = tools::kExitError;
  }
  Write(stderr, output.err);
  return status;
}
