/*
 * Turns the argument words into an Options value or a one-line error, driven by a table of
 * commands with their operand counts and a table of options with a setter and the commands that
 * take them. ParseCommandLine builds getopt_long's input from the option table and runs the
 * setters during the scan. Afterwards it looks up the command, counts the operands, checks that
 * the options belong to it, and settles the format and dates that depend on it. Help and version
 * end the parse at once. The scan uses getopt's global state, so two parses must not overlap.
 */
#include "tools/files/command_line.h"

#include <getopt.h>

#include <climits>
#include <cstdlib>

#include "shell/values.h"

namespace tools {

namespace {

struct CommandName {
  const char* name;
  Command command;
  int least;  // operands it needs after its name
  int most;   // operands it takes
  const char* operand_missing;
};
constexpr CommandName kCommands[] = {
    {"check", Command::kCheck, 0, 0, ""},
    {"repair", Command::kRepair, 0, 0, ""},
    {"export", Command::kExport, 0, 0, ""},
    {"import", Command::kImport, 1, 1, "import needs the file to import"},
    {"agenda", Command::kAgenda, 0, 1, ""},
    {"search", Command::kSearch, 1, 1, "search needs the text to find"},
    {"remind", Command::kRemind, 0, 0, ""},
    {"sync", Command::kSync, 1, 1, "sync needs the vdir to sync with"},
};

struct FormatName {
  const char* name;
  Format format;
};
constexpr FormatName kFormats[] = {{"ics", Format::kIcs},         {"csv", Format::kCsv},
                                   {"json", Format::kJson},       {"days-csv", Format::kDaysCsv},
                                   {"days-json", Format::kDaysJson}};

// Turns a command into one bit of a set, so an enumerator's value must stay below the width of
// unsigned.
constexpr unsigned Bit(Command command) { return 1u << static_cast<unsigned>(command); }
// No command's bit is 0, so the empty set is free to mean every command. Code that masks with it
// must test for this value first, as the mask alone would refuse them all.
constexpr unsigned kEveryCommand = 0;
constexpr unsigned kDayCommands = Bit(Command::kAgenda) | Bit(Command::kSearch) |
                                  Bit(Command::kRemind);

// What an option does with its value (or without one).
using Setter = bool (*)(const char* value, Options* options, std::string* error);

struct OptionRow {
  const char* name;     // the long name, without "--"
  char short_name;      // 0: none
  bool takes_value;
  Setter set;
  unsigned commands;    // Bit() of each command that takes it; 0: every command
  const char* shown;                        // as error messages name it
};

// Writes *out on success alone. A number too large for long comes back from strtol as its limit
// and so fails the range test; an empty value or trailing text, as in '15m', is refused too.
bool Number(const char* value, const char* option, int low, int high, int* out,
            std::string* error) {
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  if (*value == '\0' || *end != '\0' || n < low || n > high) {
    *error = std::string("option ") + option + " needs a number from " + std::to_string(low) +
             " to " + std::to_string(high) + ", not '" + value + "'";
    return false;
  }
  *out = static_cast<int>(n);
  return true;
}

// "2030-12-24" in 1801-2099, as a day number.
bool IsoDay(const std::string& text, const char* option, std::int32_t* out,
            std::string* error) {
  int year = 0, month = 0, day = 0;
  // The %c must find nothing, so exactly three conversions are wanted: '2030-12-2x' has the right
  // length and dashes but gives a fourth.
  char tail = 0;
  const char* value = text.c_str();
  const bool shaped = text.size() == 10 && text[4] == '-' && text[7] == '-' &&
                      std::sscanf(value, "%4d-%2d-%2d%c", &year, &month, &day, &tail) == 3;
  const std::int32_t n = shaped ? quendaro::DAYNUM_OF(month, day, year) : 0;
  // Converting back catches days that no month has: whatever number 2030-02-30 yields, it does not
  // give day 30 of February again. A misshapen value arrives as 0, below the first day number, and
  // takes the same way out.
  if (n < quendaro::kFirstDaynum || n > quendaro::kLastDaynum || quendaro::DAY_OF(n) != day ||
      quendaro::MONTH_OF(n) != month || quendaro::YEAR_OF(n) != year) {
    *error = std::string("option ") + option + " needs a date from 1801-01-01 to 2099-12-31 " +
             "as YYYY-MM-DD, not '" + value + "'";
    return false;
  }
  *out = n;
  return true;
}

bool Clashing(Clash clash, Options* options, std::string* error) {
  // kReport stands for no choice made yet. Giving the same option twice is accepted, and the
  // second of two different ones is refused.
  if (options->clash != Clash::kReport && options->clash != clash) {
    *error = "--replace and --keep exclude each other";
    return false;
  }
  options->clash = clash;
  return true;
}

// --format names a file format for export, a line per event for the others.
bool FormatOfCommand(Options* options, std::string* error) {
  if (options->command != Command::kExport) return true;
  const std::string value = options->event_format;
  // Cleared before the test for an empty value, so an export leaves with its choice in format
  // alone; without --format the default of Options stands.
  options->event_format.clear();
  if (value.empty()) return true;
  for (const FormatName& f : kFormats) {
    if (value == f.name) {
      options->format = f.format;
      return true;
    }
  }
  *error = "unknown format '" + value + "' (ics, csv, json, days-csv or days-json)";
  return false;
}

// The operands and dates of each command, once it is known.
bool OperandsOfCommand(const std::vector<std::string>& operands, Options* options,
                       std::string* error) {
  switch (options->command) {
    case Command::kImport:
    case Command::kSync:
      // operands[0] is the command's own name. ParseCommandLine has checked the counts in
      // kCommands, so operands[1] is there.
      options->input = operands[1];
      return true;
    case Command::kSearch:
      if (operands[1].empty()) {
        *error = "search needs the text to find";
        return false;
      }
      options->pattern = operands[1];
      return true;
    case Command::kAgenda:
      if (operands.size() == 2) {
        if (!options->from.empty()) {
          *error = "agenda takes a DATE or --from, not both";
          return false;
        }
        options->from = operands[1];
      }
      // 0 means that --days was not given, which works because Number accepts nothing below 1 for
      // it.
      if (options->days != 0 && !options->to.empty()) {
        *error = "agenda takes --days or --to, not both";
        return false;
      }
      return true;
    case Command::kExport:
      // Export resolves its dates now, while those of agenda and search stay as text because words
      // such as today need the clock.
      if (!options->from.empty() && !IsoDay(options->from, "--from", &options->first_day, error)) {
        return false;
      }
      if (!options->to.empty() && !IsoDay(options->to, "--to", &options->last_day, error)) {
        return false;
      }
      // 0 marks an end that was left open, so the order is compared when both are given; the same
      // day twice is a range of one day.
      if (options->first_day != 0 && options->last_day != 0 &&
          options->first_day > options->last_day) {
        *error = "--from is after --to";
        return false;
      }
      return true;
    default:
      return true;
  }
}

// A row's position is its identity: ParseCommandLine turns the index into getopt's code and back.
// The setters run in command-line order before the command is known, so they cannot depend on it.
const OptionRow kOptions[] = {
    {"help", 'h', false,
     [](const char*, Options* o, std::string*) {
       o->command = Command::kHelp;
       return true;
     },
     kEveryCommand, "--help"},
    {"version", 0, false,
     [](const char*, Options* o, std::string*) {
       o->command = Command::kVersion;
       return true;
     },
     kEveryCommand, "--version"},
    {"directory", 'C', true,
     [](const char* v, Options* o, std::string* error) {
       // getopt_long accepts an empty value, as in --directory=, so it has to be refused here.
       if (*v == '\0') {
         *error = "option -C needs a directory";
         return false;
       }
       o->directory = v;
       return true;
     },
     kEveryCommand, "-C"},
    {"output", 'o', true,
     [](const char* v, Options* o, std::string* error) {
       if (*v == '\0') {
         *error = "option -o needs a file name";
         return false;
       }
       o->output = v;
       return true;
     },
     Bit(Command::kExport), "-o"},
    // What --format names depends on the command: see FormatOfCommand.
    {"format", 0, true,
     [](const char* v, Options* o, std::string* error) {
       // An empty text means that --format was not given, so it cannot be let through as a value.
       if (*v == '\0') {
         *error = "option --format needs a value";
         return false;
       }
       o->event_format = v;
       return true;
     },
     Bit(Command::kExport) | kDayCommands, "--format"},
    // Export takes dates as YYYY-MM-DD, agenda and search also today,
    // tomorrow and yesterday (read against the clock when the command runs).
    {"from", 0, true,
     [](const char* v, Options* o, std::string*) {
       // Kept as typed; the check waits for the command, since the accepted words differ.
       o->from = v;
       return true;
     },
     Bit(Command::kExport) | Bit(Command::kAgenda) | Bit(Command::kSearch), "--from"},
    {"to", 0, true,
     [](const char* v, Options* o, std::string*) {
       o->to = v;
       return true;
     },
     Bit(Command::kExport) | Bit(Command::kAgenda) | Bit(Command::kSearch), "--to"},
    {"dry-run", 0, false,
     [](const char*, Options* o, std::string*) {
       o->dry_run = true;
       return true;
     },
     Bit(Command::kImport) | Bit(Command::kSync), "--dry-run"},
    {"prefer", 0, true,
     [](const char* v, Options* o, std::string* error) {
       const std::string side = v;
       if (side == "local") {
         o->prefer = Prefer::kLocal;
       } else if (side == "remote") {
         o->prefer = Prefer::kRemote;
       } else {
         *error = "unknown side '" + side + "' for --prefer (local or remote)";
         return false;
       }
       return true;
     },
     Bit(Command::kSync), "--prefer"},
    {"replace", 0, false,
     [](const char*, Options* o, std::string* error) {
       return Clashing(Clash::kReplace, o, error);
     },
     Bit(Command::kImport), "--replace"},
    {"keep", 0, false,
     [](const char*, Options* o, std::string* error) {
       return Clashing(Clash::kKeep, o, error);
     },
     Bit(Command::kImport), "--keep"},
    {"days", 0, true,
     [](const char* v, Options* o, std::string* error) {
       // 109208 is the number of days from 1801-01-01 to 2099-12-31: 299 years of 365 days make
       // 109135, and 73 of them are leap years.
       return Number(v, "--days", 1, 109208, &o->days, error);
     },
     Bit(Command::kAgenda), "--days"},
    {"regex", 0, false,
     [](const char*, Options* o, std::string*) {
       o->regex = true;
       return true;
     },
     Bit(Command::kSearch), "--regex"},
    {"minutes", 0, true,
     [](const char* v, Options* o, std::string* error) {
       return Number(v, "--minutes", 1, 7 * 24 * 60, &o->minutes, error);
     },
     Bit(Command::kRemind), "--minutes"},
};
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);

std::string CommandList() {
  std::string list;
  const int n = static_cast<int>(sizeof kCommands / sizeof kCommands[0]);
  for (int i = 0; i < n; ++i) {
    list += kCommands[i].name;
    list += i + 2 < n ? ", " : i + 1 < n ? " or " : "";
  }
  return list;
}

// The commands that take an option, for its error message: "export only",
// "export, agenda and search".
std::string TakenBy(const OptionRow& row) {
  // Meant for rows with a real set of commands: kEveryCommand matches no bit and would give an
  // empty text. The caller tests for it first.
  std::vector<std::string> names;
  for (const CommandName& c : kCommands) {
    if (row.commands & Bit(c.command)) names.push_back(c.name);
  }
  if (names.size() == 1) return names[0] + " only";
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    list += names[i];
    list += i + 2 < names.size() ? ", " : i + 1 < names.size() ? " and " : "";
  }
  return list;
}

}  // namespace

// Written by hand: nothing ties it to kCommands and kOptions, so a new row there needs its line
// here, and so does a changed default.
std::string UsageText() {
  return "usage: quendaro-files [-C DIR] check\n"
         "       quendaro-files [-C DIR] repair\n"
         "       quendaro-files [-C DIR] export [--format FMT] [--from DATE] [--to DATE]"
         " [-o FILE]\n"
         "       quendaro-files [-C DIR] import [--dry-run] [--replace | --keep] FILE\n"
         "       quendaro-files [-C DIR] agenda [DATE] [--days N | --to DATE] [--format F]\n"
         "       quendaro-files [-C DIR] search [--regex] [--from DATE] [--to DATE] TEXT\n"
         "       quendaro-files [-C DIR] remind [--minutes N] [--format F]\n"
         "       quendaro-files [-C DIR] sync [--dry-run] [--prefer local|remote] VDIR\n"
         "\n"
         "  check    check every structure of QUENDARO.DAT, .MEM and .K01 (reads only)\n"
         "  repair   write a sound file set from what can be read; old files kept as *.bak\n"
         "  export   write the days in date order (iCalendar by default)\n"
         "  import   put the events of an iCalendar file (or a days-json export) into the days\n"
         "  agenda   the days from DATE (today) for N days (1): spans and remarks\n"
         "  search   every line and remark holding TEXT (any case), with its date and time\n"
         "  remind   what starts within the next N minutes (15); status 1: nothing\n"
         "  sync     make the days and a vdir (one .ics file per event) alike, both ways\n"
         "\n"
         "  -C DIR, --directory=DIR  work on the file set in DIR, not the current directory\n"
         "  --format FMT   export: ics, csv or json (one event a row), days-csv or days-json\n"
         "                 (one day a row, as stored; import reads days-json back)\n"
         "  --format F     agenda, search, remind: a line per event, 'tsv' or a template\n"
         "                 of {date} {start} {end} {kind} {text} {weekday}\n"
         "  --from DATE    export, agenda, search: from this day on (YYYY-MM-DD; agenda and\n"
         "                 search also take today, tomorrow, yesterday)\n"
         "  --to DATE      up to this day\n"
         "  --days N       agenda: this many days\n"
         "  -o FILE        write the export to FILE instead of standard output\n"
         "  --dry-run      show what import or sync would change, change nothing\n"
         "  --prefer SIDE  settle sync conflicts for local or remote (default: keep both)\n"
         "  --replace      import: on a half hour that holds other text, take the imported text\n"
         "  --keep         import: on a half hour that holds other text, keep it, no report\n"
         "  --regex        search TEXT as a POSIX extended regular expression\n"
         "  --minutes N    how far remind looks ahead\n"
         "  -h, --help     show this text\n"
         "  --version      show the version\n"
         "\n"
         "Exit status: 0 all well, 1 problems found or left out (search, remind: nothing\n"
         "found), 2 usage or file error.\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = {};
  std::vector<std::string> words{"quendaro-files"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so words must not grow or change after this loop.
  // getopt_long reorders the pointers, not the strings.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::string short_options = ":";  // ':' first: a missing value is told apart
  std::vector<option> long_options;
  for (int i = 0; i < kOptionCount; ++i) {
    const OptionRow& row = kOptions[i];
    if (row.short_name != 0) {
      short_options += row.short_name;
      if (row.takes_value) short_options += ':';
    }
    // The codes start above CHAR_MAX so that they cannot collide with a short option's letter.
    // --output, at index 3, gets CHAR_MAX + 4, and taking off CHAR_MAX + 1 gives 3 again. -o comes
    // back as the letter 'o' and is looked up by short_name.
    long_options.push_back({row.name, row.takes_value ? required_argument : no_argument, nullptr,
                            CHAR_MAX + 1 + i});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  // Options may stand before the command, so their rows are remembered and matched with it after
  // the scan.
  std::vector<const OptionRow*> given;
  // The position is global and a former parse leaves it where that one stopped, so a second call
  // in the same process depends on this.
  optind = 0;  // a full restart of getopt's scan
  // Keeps getopt from printing to standard error by itself; the wording goes out through *error.
  opterr = 0;
  const int argc = static_cast<int>(words.size());
  int code;
  while ((code = getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(),
                             nullptr)) != -1) {
    const OptionRow* row = nullptr;
    if (code > CHAR_MAX) {
      row = &kOptions[code - CHAR_MAX - 1];
    } else {
      for (const OptionRow& r : kOptions) {
        if (r.short_name != 0 && r.short_name == code) row = &r;
      }
    }
    if (code == ':' || code == '?') {
      // The option as the user wrote it: a letter, a long option of the
      // table, or the word itself for a long option it does not know.
      const std::string word = argv[optind - 1] != nullptr ? argv[optind - 1] : "";
      std::string shown = word.substr(0, word.find('='));
      // For a long option whose value is missing, optopt holds its code from the table, so an
      // abbreviation such as --min is shown as --minutes. For an unknown long option optopt is 0
      // and the word stays as typed.
      if (optopt > CHAR_MAX && optopt <= CHAR_MAX + kOptionCount) {
        shown = std::string("--") + kOptions[optopt - CHAR_MAX - 1].name;
      } else if (optopt > 0 && optopt <= CHAR_MAX) {
        shown = "-" + std::string(1, static_cast<char>(optopt));
      }
      *error = code == ':' ? "option " + shown + " needs a value"
                           : "unknown option '" + shown + "'";
      return false;
    }
    if (row == nullptr) {
      *error = "unknown option";
      return false;
    }
    if (!row->set(optarg, options, error)) return false;
    // Stops before the rest of the line is looked at, so --help works without a command and in
    // spite of mistakes that follow it.
    if (options->command == Command::kHelp || options->command == Command::kVersion) return true;
    given.push_back(row);
  }
  // getopt_long has moved the operands behind the options.
  std::vector<std::string> operands(argv.begin() + optind, argv.end() - 1);
  if (operands.empty()) {
    *error = "no command given (" + CommandList() + ")";
    return false;
  }
  const CommandName* command = nullptr;
  for (const CommandName& c : kCommands) {
    if (operands[0] == c.name) command = &c;
  }
  if (command == nullptr) {
    *error = "unknown command '" + operands[0] + "' (" + CommandList() + ")";
    return false;
  }
  options->command = command->command;
  // The counts in the table leave out the command's name, hence the 1 added here and below.
  // 'import' alone gives 1 operand against the 2 it needs.
  if (operands.size() < 1 + static_cast<std::size_t>(command->least)) {
    *error = command->operand_missing;
    return false;
  }
  const std::size_t most = 1 + static_cast<std::size_t>(command->most);
  if (operands.size() > most) {
    *error = "unexpected argument '" + operands[most] + "'";
    return false;
  }
  for (const OptionRow* row : given) {
    if (row->commands != kEveryCommand && !(row->commands & Bit(options->command))) {
      *error = std::string(row->shown) + " is an option of " + TakenBy(*row);
      return false;
    }
  }
  // The format is settled first and a failure there skips the operands, so *error holds the first
  // complaint.
  return FormatOfCommand(options, error) && OperandsOfCommand(operands, options, error);
}

}  // namespace tools
