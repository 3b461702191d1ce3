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
  int operands;  // the file names it takes after its name
  const char* operand_missing;
};
constexpr CommandName kCommands[] = {
    {"check", Command::kCheck, 0, ""},
    {"repair", Command::kRepair, 0, ""},
    {"export", Command::kExport, 0, ""},
    {"import", Command::kImport, 1, "import needs the file to import"},
};

struct FormatName {
  const char* name;
  Format format;
};
constexpr FormatName kFormats[] = {{"ics", Format::kIcs},         {"csv", Format::kCsv},
                                   {"json", Format::kJson},       {"days-csv", Format::kDaysCsv},
                                   {"days-json", Format::kDaysJson}};

constexpr unsigned Bit(Command command) { return 1u << static_cast<unsigned>(command); }
constexpr unsigned kEveryCommand = 0;
// An option parsed for a command still to come: no command takes it yet.
constexpr unsigned kNoCommandYet = Bit(Command::kNone);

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
bool IsoDay(const char* value, const char* option, std::int32_t* out, std::string* error) {
  int year = 0, month = 0, day = 0;
  char tail = 0;
  const std::string text = value;
  const bool shaped = text.size() == 10 && text[4] == '-' && text[7] == '-' &&
                      std::sscanf(value, "%4d-%2d-%2d%c", &year, &month, &day, &tail) == 3;
  const std::int32_t n = shaped ? quendaro::DAYNUM_OF(month, day, year) : 0;
  if (n < quendaro::kFirstDaynum || n > quendaro::kLastDaynum || quendaro::DAY_OF(n) != day ||
      quendaro::MONTH_OF(n) != month || quendaro::YEAR_OF(n) != year) {
    *error = std::string("option ") + option + " needs a date from 1801-01-01 to 2099-12-31 " +
             "as YYYY-MM-DD, not '" + value + "'";
    return false;
  }
  *out = n;
  return true;
}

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
    {"format", 0, true,
     [](const char* v, Options* o, std::string* error) {
       for (const FormatName& f : kFormats) {
         if (std::string(v) == f.name) {
           o->format = f.format;
           return true;
         }
       }
       *error = "unknown format '" + std::string(v) + "' (ics, csv, json, days-csv or days-json)";
       return false;
     },
     Bit(Command::kExport), "--format"},
    {"from", 0, true,
     [](const char* v, Options* o, std::string* error) {
       return IsoDay(v, "--from", &o->from, error);
     },
     Bit(Command::kExport), "--from"},
    {"to", 0, true,
     [](const char* v, Options* o, std::string* error) {
       return IsoDay(v, "--to", &o->to, error);
     },
     Bit(Command::kExport), "--to"},
    {"dry-run", 0, false,
     [](const char*, Options* o, std::string*) {
       o->dry_run = true;
       return true;
     },
     Bit(Command::kImport), "--dry-run"},
    // Options of commands still to come: parsed here, taken by none yet.
    {"days", 0, true,
     [](const char* v, Options* o, std::string* error) {
       return Number(v, "--days", 1, 109208, &o->days, error);
     },
     kNoCommandYet, "--days"},
    {"regex", 0, true,
     [](const char* v, Options* o, std::string*) {
       o->regex = v;
       return true;
     },
     kNoCommandYet, "--regex"},
    {"minutes", 0, true,
     [](const char* v, Options* o, std::string* error) {
       return Number(v, "--minutes", 0, 7 * 24 * 60, &o->minutes, error);
     },
     kNoCommandYet, "--minutes"},
    {"prefer", 0, true,
     [](const char* v, Options* o, std::string*) {
       o->prefer = v;
       return true;
     },
     kNoCommandYet, "--prefer"},
    {"replace", 0, false,
     [](const char*, Options* o, std::string*) {
       o->replace = true;
       return true;
     },
     kNoCommandYet, "--replace"},
    {"keep", 0, false,
     [](const char*, Options* o, std::string*) {
       o->keep = true;
       return true;
     },
     kNoCommandYet, "--keep"},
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

// The commands that take an option, for its error message: "export only".
std::string TakenBy(const OptionRow& row) {
  std::string names;
  for (const CommandName& c : kCommands) {
    if (!(row.commands & Bit(c.command))) continue;
    names += (names.empty() ? "" : " and ") + std::string(c.name);
  }
  return names.empty() ? "a command this program does not have" : names + " only";
}

}  // namespace

std::string UsageText() {
  return "usage: quendaro-files [-C DIR] check\n"
         "       quendaro-files [-C DIR] repair\n"
         "       quendaro-files [-C DIR] export [--format FMT] [--from DATE] [--to DATE]"
         " [-o FILE]\n"
         "       quendaro-files [-C DIR] import [--dry-run] FILE\n"
         "\n"
         "  check    check every structure of QUENDARO.DAT, .MEM and .K01 (reads only)\n"
         "  repair   write a sound file set from what can be read; old files kept as *.bak\n"
         "  export   write the days in date order (iCalendar by default)\n"
         "  import   put the events of an iCalendar file (or a days-json export) into the days\n"
         "\n"
         "  -C DIR, --directory=DIR  work on the file set in DIR, not the current directory\n"
         "  --format FMT   ics, csv or json (one event a row), days-csv or days-json (one day\n"
         "                 a row, as stored; import reads days-json back)\n"
         "  --from DATE    export from this day on (YYYY-MM-DD)\n"
         "  --to DATE      export up to this day\n"
         "  -o FILE        write the export to FILE instead of standard output\n"
         "  --dry-run      show what import would change, change nothing\n"
         "  -h, --help     show this text\n"
         "  --version      show the version\n"
         "\n"
         "Exit status: 0 all well, 1 problems found or left out, 2 usage or file error.\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = {};
  std::vector<std::string> words{"quendaro-files"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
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
    long_options.push_back({row.name, row.takes_value ? required_argument : no_argument, nullptr,
                            CHAR_MAX + 1 + i});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  std::vector<const OptionRow*> given;
  optind = 0;  // a full restart of getopt's scan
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
  const std::size_t want = 1 + static_cast<std::size_t>(command->operands);
  if (operands.size() < want) {
    *error = command->operand_missing;
    return false;
  }
  if (operands.size() > want) {
    *error = "unexpected argument '" + operands[want] + "'";
    return false;
  }
  if (command->operands > 0) options->input = operands[1];
  for (const OptionRow* row : given) {
    if (row->commands != kEveryCommand && !(row->commands & Bit(options->command))) {
      *error = std::string(row->shown) + " is an option of " + TakenBy(*row);
      return false;
    }
  }
  if (options->from != 0 && options->to != 0 && options->from > options->to) {
    *error = "--from is after --to";
    return false;
  }
  return true;
}

}  // namespace tools
