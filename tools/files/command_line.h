#pragma once
// The command line of quendaro-files:
//
//   quendaro-files [-C DIR] COMMAND [OPTIONS] OPERANDS
//   quendaro-files --help | --version
//
// Options are read by getopt_long and may stand before or after the
// command; -CDIR, -C DIR and --directory=DIR are the same. The commands and
// the options are two tables in command_line.cc: each option says which
// commands take it, its value and its help, and --help is made from the
// tables, so a new command or option is one more row there. Dates stay
// text here: each command reads them against today's date (date_words.h).

#include <cstdint>
#include <string>
#include <vector>

#include "tools/files/import/import_items.h"
#include "tools/files/set/output.h"  // the exit statuses
#include "tools/files/sync/sync_decide.h"

namespace tools {

enum class Command {
  kNone, kHelp, kVersion, kCheck, kRepair, kExport, kImport, kAgenda, kSearch, kRemind, kSync,
  kAdd
};
// Per event: ics, csv, json. Per day, the lossless form that import reads
// back: days-json, and the table days-csv.
enum class Format { kIcs, kCsv, kJson, kDaysCsv, kDaysJson };

struct Options {
  Command command = Command::kNone;
  std::string directory;  // -C; empty: the current directory
  Format format = Format::kIcs;
  std::string output;  // -o; empty: standard output
  bool dry_run = false;
  Clash clash = Clash::kReport;  // --replace, --keep (import), --replace (add)
  std::string input;             // the file to import, or the vdir to sync with
  Prefer prefer = Prefer::kBoth;  // sync --prefer
  int horizon = 730;              // sync --horizon: days ahead that series are shown
  // agenda, search, remind and export
  std::string event_format;  // --format: "tsv" or a template; empty: for people
  std::string from;          // --from, or agenda's DATE; empty: not given
  std::string to;            // --to
  int days = 0;              // --days; 0: not given
  int minutes = 15;          // --minutes
  int remarks_at = 8 * 60;   // --remarks-at, in minutes after midnight; -1: off
  bool regex = false;        // --regex
  std::string pattern;       // the text to search for
  // add: the day, the half hours from `slot` on (0: the remark) and the text
  std::string date;
  int slot = 0;
  int slot_count = 1;
  bool remark = false;       // --remark
  std::string text;          // UTF-8, the words of the command line joined by blanks
};

// The options of `args` (without the program name); false with `error` set
// to a one-line reason when they make no sense.
bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error);

// The text of --help, made from the tables of commands and options.
std::string UsageText();

// An option as --help shows it, for the tests that hold the help and the
// manual page against the table.
struct OptionShown {
  std::string name;      // "--format"
  char short_name;       // 0: none
  std::string argument;  // "FORMAT"; empty: the option takes no value
  std::vector<std::string> commands;  // the commands that take it; empty: every command
};
std::vector<OptionShown> OptionTable();
std::vector<std::string> CommandNames();

}  // namespace tools
