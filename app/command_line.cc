/*
 * Turns the argument vector into one Arguments value and builds the texts for help and usage.
 * ParseArguments lets getopt_long walk the words, collects flags and the directory, and checks
 * combinations only after the loop, so the order of options does not matter. A fault returns at
 * once through UsageError. getopt_long keeps its place in process-wide variables, so two parses
 * must not overlap.
 */
#include "app/command_line.h"

#include <getopt.h>

namespace app {

namespace {

constexpr const char* kNeedsDirectory = "-C (--directory) needs the name of a directory";
// Both values lie above the range of a char, so they cannot collide with an option letter such as
// 'C'.
constexpr int kHelpOption = 1000;
constexpr int kVersionOption = 1001;

// --directory yields 'C', so both spellings share one case in the switch. The all-zero entry marks
// the table's end for getopt_long.
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {"directory", required_argument, nullptr, 'C'},
    {nullptr, 0, nullptr, 0},
};

// Starts from a fresh Arguments, so a directory read before the fault is not passed on.
Arguments UsageError(std::string error) {
  Arguments wrong;
  wrong.action = Arguments::Action::kUsageError;
  wrong.error = std::move(error);
  return wrong;
}

}  // namespace

std::string UsageText() {
  return "usage: quendaro [-C DIR | --directory=DIR]\n"
         "       quendaro --help | --version\n";
}

std::string HelpText() {
  return UsageText() +
         "\n"
         "A desk calendar with an appointment book, in the terminal. It shows one\n"
         "month at a time; Enter on a day opens the day's sheet of 48 half-hour\n"
         "lines and a remark, Ctrl-Enter (or Ctrl-J) saves it, F1 shows help for\n"
         "the place you are in, Ctrl-Esc (or Ctrl-Q) ends.\n"
         "\n"
         "  -C DIR, --directory=DIR  keep the days in DIR, not the current directory\n"
         "  --help                   show this text and end\n"
         "  --version                show the version and end\n"
         "\n"
         "The days are kept in QUENDARO.DAT, QUENDARO.K01 and QUENDARO.MEM, which\n"
         "are created when they are missing. See quendaro(1) and quendaro-files(1).\n";
}

Arguments ParseArguments(int argc, char* const argv[]) {
  Arguments arguments;
  bool help = false;
  bool version = false;
  bool have_directory = false;
  optind = 0;  // glibc: start afresh, also after an earlier parse
  opterr = 0;  // the messages are ours
  // "+": stop at the first operand instead of moving operands to the end;
  // ":": a missing value is told apart from an unknown option.
  for (;;) {
    int long_index = -1;
    const int c = getopt_long(argc, argv, "+:C:", kLongOptions, &long_index);
    if (c == -1) break;
    // After a long option optind is already past its word: with --frobnicate alone it is 2, and
    // argv[1] is quoted whole.
    const std::string given = optind > 0 && optind <= argc && argv[optind - 1] != nullptr
                                  ? std::string(argv[optind - 1])
                                  : std::string();
    switch (c) {
      case kHelpOption:
        help = true;
        break;
      case kVersionOption:
        version = true;
        break;
      case 'C':
        if (have_directory) return UsageError("the directory is named twice");
        // --directory= arrives with an empty value, which would otherwise pass for the current
        // directory.
        if (optarg == nullptr || optarg[0] == '\0') return UsageError(kNeedsDirectory);
        arguments.directory = optarg;
        have_directory = true;
        break;
      case ':':
        return UsageError(kNeedsDirectory);
      default:
        // A long option names itself; a short one is a letter of a group.
        if (given.starts_with("--") || optopt <= 0 || optopt > 127) {
          return UsageError("unknown option '" + given + "'");
        }
        return UsageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
    }
  }
  // Precedes the combination checks: --help --version days complains about 'days'.
  if (optind < argc) return UsageError(std::string("unexpected argument '") + argv[optind] + "'");
  if (help && version) return UsageError("--help and --version do not go together");
  if ((help || version) && have_directory) {
    return UsageError(std::string(help ? "--help" : "--version") + " takes no directory");
  }
  if (help) arguments.action = Arguments::Action::kHelp;
  if (version) arguments.action = Arguments::Action::kVersion;
  return arguments;
}

}  // namespace app
