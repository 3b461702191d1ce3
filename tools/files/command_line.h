#pragma once
// The command line of quendaro-files:
//
//   quendaro-files [-C DIR] check
//   quendaro-files [-C DIR] repair
//   quendaro-files [-C DIR] export [--format ics|csv|json] [-o FILE]
//   quendaro-files [-C DIR] import [--dry-run] FILE
//   quendaro-files [-C DIR] sync [--dry-run] [--prefer local|remote] VDIR
//   quendaro-files --help | --version
//
// Options may stand before or after the command.

#include <string>
#include <vector>

#include "tools/files/sync_decide.h"

namespace tools {

enum class Command { kNone, kHelp, kVersion, kCheck, kRepair, kExport, kImport, kSync };
enum class Format { kIcs, kCsv, kJson };

struct Options {
  Command command = Command::kNone;
  std::string directory;  // -C; empty: the current directory
  Format format = Format::kIcs;
  std::string output;  // -o; empty: standard output
  bool dry_run = false;
  std::string input;  // the file to import, or the vdir to sync with
  Prefer prefer = Prefer::kBoth;  // sync --prefer
};

// The options of `args` (without the program name); false with `error` set
// to a one-line reason when they make no sense.
bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error);

// The text of --help.
std::string UsageText();

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;  // check found damage, or import left something out
inline constexpr int kExitError = 2;     // a usage error, or a file could not be read or written

}  // namespace tools
