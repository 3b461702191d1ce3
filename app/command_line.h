#pragma once
// The calendar's command line: --help, --version, and -C DIR (or
// --directory=DIR) for the folder of the file set. With no arguments the
// calendar runs in the current directory.

#include <string>

namespace app {

struct Arguments {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::string directory;  // -C DIR; empty: the current directory
  std::string error;      // for kUsageError: what was wrong, one line
};

// Reads argv[1..argc-1] with getopt_long (whose state it resets first).
Arguments ParseArguments(int argc, char* const argv[]);

// The text of --help, ending in a newline.
std::string HelpText();
// The usage lines written after a usage error, ending in a newline.
std::string UsageText();

// Exit status of a usage error.
inline constexpr int kUsageStatus = 2;

}  // namespace app
