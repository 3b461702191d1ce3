#pragma once
// The command line of quendaro-files:
//
//   quendaro-files [-C DIR] check
//   quendaro-files [-C DIR] repair
//   quendaro-files [-C DIR] export [--format FMT] [--from DATE] [--to DATE] [-o FILE]
//   quendaro-files [-C DIR] import [--dry-run] [--replace | --keep] FILE
//   quendaro-files [-C DIR] agenda [DATE] [--days N | --to DATE] [--format F]
//   quendaro-files [-C DIR] search [--regex] [--from DATE] [--to DATE] [--format F] TEXT
//   quendaro-files [-C DIR] remind [--minutes N] [--format F]
//   quendaro-files [-C DIR] sync [--dry-run] [--prefer local|remote] VDIR
//   quendaro-files --help | --version
//
// Options are read by getopt_long and may stand before or after the
// command; -CDIR, -C DIR and --directory=DIR are the same. Each option says
// which commands take it (kOptions in command_line.cc): a new command or
// option is one more row there.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/files/import/import_items.h"
#include "tools/files/set/output.h"  // the exit statuses
#include "tools/files/sync/sync_decide.h"

namespace tools {

enum class Command {
  kNone, kHelp, kVersion, kCheck, kRepair, kExport, kImport, kAgenda, kSearch, kRemind, kSync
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
  Clash clash = Clash::kReport;  // --replace, --keep
  std::string input;             // the file to import, or the vdir to sync with
  Prefer prefer = Prefer::kBoth;  // sync --prefer
  // export: the first and last day, as day numbers; 0: 1 January 1801, 31 December 2099
  std::int32_t first_day = 0;
  std::int32_t last_day = 0;
  // agenda, search and remind
  std::string event_format;  // --format: "tsv" or a template; empty: for people
  std::string from;          // --from, or agenda's DATE; empty: not given
  std::string to;            // --to
  int days = 0;              // --days; 0: not given
  int minutes = 15;          // --minutes
  bool regex = false;        // --regex
  std::string pattern;       // the text to search for
};

// The options of `args` (without the program name); false with `error` set
// to a one-line reason when they make no sense.
bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error);

// The text of --help.
std::string UsageText();

}  // namespace tools
