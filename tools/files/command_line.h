#pragma once
// The command line of quendaro-files:
//
//   quendaro-files [-C DIR] check
//   quendaro-files [-C DIR] repair
//   quendaro-files [-C DIR] export [--format FMT] [--from DATE] [--to DATE] [-o FILE]
//   quendaro-files [-C DIR] import [--dry-run] FILE
//   quendaro-files --help | --version
//
// Options are read by getopt_long and may stand before or after the
// command; -CDIR, -C DIR and --directory=DIR are the same. Each option says
// which commands take it (kOptions in command_line.cc): a new command or
// option is one more row there.

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

enum class Command { kNone, kHelp, kVersion, kCheck, kRepair, kExport, kImport };
// Per event: ics, csv, json. Per day, the lossless form that import reads
// back: days-json, and the table days-csv.
enum class Format { kIcs, kCsv, kJson, kDaysCsv, kDaysJson };

struct Options {
  Command command = Command::kNone;
  std::string directory;  // -C; empty: the current directory
  Format format = Format::kIcs;
  std::string output;  // -o; empty: standard output
  bool dry_run = false;
  std::string input;     // the file to import
  std::int32_t from = 0;  // --from, a day number; 0: the first day (1 January 1801)
  std::int32_t to = 0;    // --to, a day number; 0: the last day (31 December 2099)
  // Read for the commands that take them (none of this program's yet).
  int days = 0;            // --days N
  std::string regex;       // --regex TEXT
  int minutes = 0;         // --minutes N
  std::string prefer;      // --prefer WHICH
  bool replace = false;    // --replace
  bool keep = false;       // --keep
};

// The options of `args` (without the program name); false with `error` set
// to a one-line reason when they make no sense.
bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error);

// The text of --help.
std::string UsageText();

// Exit statuses (the manual page lists them).
inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;  // check found damage, or import left something out
inline constexpr int kExitError = 2;     // a usage error, or a file could not be read or written

}  // namespace tools
