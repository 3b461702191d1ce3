#include "tools/files/command_line.h"

#include <getopt.h>

#include <climits>
#include <cstdlib>

#include "tools/files/date_words.h"

namespace tools {

namespace {

struct CommandName {
  const char* name;
  Command command;
  int least;  // operands it needs after its name
  int most;   // operands it takes; -1: any number
  const char* operand_missing;
  const char* operands;  // as --help shows them after the options
  const char* help;      // one line of --help
};
constexpr CommandName kCommands[] = {
    {"check", Command::kCheck, 0, 0, "", "",
     "check every structure of QUENDARO.DAT, .MEM and .K01 (reads only)"},
    {"repair", Command::kRepair, 0, 0, "", "",
     "write a sound set from what can be read; old files kept as *.bak"},
    {"export", Command::kExport, 0, 0, "", "", "write the days in date order (iCalendar by default)"},
    {"import", Command::kImport, 1, 1, "import needs the file to import", "FILE",
     "put the events of an .ics file (or a days-json export) into the days"},
    {"add", Command::kAdd, 2, -1, "add needs a DATE, a TIME[-TIME] and the TEXT",
     "DATE [TIME[-TIME]] TEXT", "write TEXT on the half hours of TIME, or into the remark"},
    {"agenda", Command::kAgenda, 0, 1, "", "[DATE]",
     "the days from DATE (today) for N days (1): spans and remarks"},
    {"search", Command::kSearch, 1, 1, "search needs the text to find", "TEXT",
     "every line and remark holding TEXT (any case), with date and time"},
    {"remind", Command::kRemind, 0, 0, "", "",
     "what starts within the next N minutes (15); remarks at 08:00"},
    {"sync", Command::kSync, 1, 1, "sync needs the vdir to sync with", "VDIR",
     "make the days and a vdir (one .ics file per event) alike, both ways"},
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
  const char* name;      // the long name, without "--"
  char short_name;       // 0: none
  const char* argument;  // the value as --help names it; nullptr: the option takes none
  Setter set;
  unsigned commands;  // Bit() of each command that takes it; 0: every command
  const char* help;   // for --help; a '\n' starts another line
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

// add's TIME[-TIME]: half hours, the end (up to 24:00) after the start.
bool HalfHours(const std::string& text, Options* options, std::string* error) {
  const std::size_t dash = text.find('-');
  const std::optional<int> start = ReadClockTime(text.substr(0, dash));
  const std::optional<int> end =
      dash == std::string::npos ? std::optional<int>(start ? *start + 30 : 0)
                                : ReadClockTime(text.substr(dash + 1), /*end_of_day=*/true);
  if (!start || !end) {
    *error = "add needs a time as HH:MM or HH:MM-HH:MM (or --remark), not '" + text + "'";
    return false;
  }
  if (*start % 30 != 0 || *end % 30 != 0) {
    *error = "the day's lines are half hours: '" + text + "' does not start and end on one";
    return false;
  }
  if (*end <= *start) {
    *error = "'" + text + "' ends before it starts";
    return false;
  }
  options->slot = *start / 30 + 1;
  options->slot_count = (*end - *start) / 30;
  return true;
}

// The operands of each command, once it is known.
bool OperandsOfCommand(const std::vector<std::string>& operands, Options* options,
                       std::string* error) {
  switch (options->command) {
    case Command::kImport:
    case Command::kSync:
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
      if (options->days != 0 && !options->to.empty()) {
        *error = "agenda takes --days or --to, not both";
        return false;
      }
      return true;
    case Command::kAdd: {
      options->date = operands[1];
      std::size_t words = 2;
      if (!options->remark) {
        if (!HalfHours(operands[2], options, error)) return false;
        words = 3;
      }
      for (std::size_t i = words; i < operands.size(); ++i) {
        options->text += (i == words ? "" : " ") + operands[i];
      }
      if (options->text.find_first_not_of(" \t") == std::string::npos) {
        *error = "add needs the TEXT to write";
        return false;
      }
      return true;
    }
    default:
      return true;
  }
}

const OptionRow kOptions[] = {
    {"directory", 'C', "DIR",
     [](const char* v, Options* o, std::string* error) {
       // getopt_long accepts an empty value, as in --directory=, so it has to be refused here.
       if (*v == '\0') {
         *error = "option -C needs a directory";
         return false;
       }
       o->directory = v;
       return true;
     },
     kEveryCommand, "work on the file set in DIR, not the current directory"},
    // What --format names depends on the command: see FormatOfCommand.
    {"format", 0, "FORMAT",
     [](const char* v, Options* o, std::string* error) {
       // An empty text means that --format was not given, so it cannot be let through as a value.
       if (*v == '\0') {
         *error = "option --format needs a value";
         return false;
       }
       o->event_format = v;
       return true;
     },
     Bit(Command::kExport) | kDayCommands,
     "export: ics, csv, json (an event a row), days-csv or\n"
     "days-json (a day a row, as stored; import reads it back);\n"
     "agenda, search, remind: a line per event, 'tsv' or a\n"
     "template of {date} {start} {end} {kind} {text} {weekday}"},
    {"from", 0, "DATE",
     [](const char* v, Options* o, std::string*) {
       // Kept as typed; the check waits for the command, since the accepted words differ.
       o->from = v;
       return true;
     },
     Bit(Command::kExport) | Bit(Command::kAgenda) | Bit(Command::kSearch),
     "export, agenda, search: from this day on (a month:\nfrom its first day)"},
    {"to", 0, "DATE",
     [](const char* v, Options* o, std::string*) {
       o->to = v;
       return true;
     },
     Bit(Command::kExport) | Bit(Command::kAgenda) | Bit(Command::kSearch),
     "export, agenda, search: up to this day (a month: up\nto its last day)"},
    {"days", 0, "N",
     [](const char* v, Options* o, std::string* error) {
       // 109208 is the number of days from 1801-01-01 to 2099-12-31: 299 years of 365 days make
       // 109135, and 73 of them are leap years.
       return Number(v, "--days", 1, 109208, &o->days, error);
     },
     Bit(Command::kAgenda), "agenda: this many days from DATE or --from"},
    {"output", 'o', "FILE",
     [](const char* v, Options* o, std::string* error) {
       if (*v == '\0') {
         *error = "option -o needs a file name";
         return false;
       }
       o->output = v;
       return true;
     },
     Bit(Command::kExport), "export: write to FILE instead of standard output"},
    {"dry-run", 0, nullptr,
     [](const char*, Options* o, std::string*) {
       o->dry_run = true;
       return true;
     },
     Bit(Command::kImport) | Bit(Command::kSync), "import, sync: show what would change, change nothing"},
    {"replace", 0, nullptr,
     [](const char*, Options* o, std::string* error) {
       return Clashing(Clash::kReplace, o, error);
     },
     Bit(Command::kImport) | Bit(Command::kAdd),
     "import, add: write over a half hour's other text"},
    {"keep", 0, nullptr,
     [](const char*, Options* o, std::string* error) {
       return Clashing(Clash::kKeep, o, error);
     },
     Bit(Command::kImport), "import: keep a half hour's other text, without a report"},
    {"remark", 0, nullptr,
     [](const char*, Options* o, std::string*) {
       o->remark = true;
       return true;
     },
     Bit(Command::kAdd), "add: TEXT goes into the day's remark (no TIME)"},
    {"regex", 0, nullptr,
     [](const char*, Options* o, std::string*) {
       o->regex = true;
       return true;
     },
     Bit(Command::kSearch), "search: TEXT is a POSIX extended regular expression"},
    {"minutes", 0, "N",
     [](const char* v, Options* o, std::string* error) {
       return Number(v, "--minutes", 1, 7 * 24 * 60, &o->minutes, error);
     },
     Bit(Command::kRemind), "remind: how far to look ahead (15)"},
    {"remarks-at", 0, "HH:MM",
     [](const char* v, Options* o, std::string* error) {
       if (std::string(v) == "off") {
         o->remarks_at = -1;
         return true;
       }
       const std::optional<int> at = ReadClockTime(v);
       if (!at) {
         *error = std::string("option --remarks-at needs a time from 00:00 to 23:59 or off, not '") +
                  v + "'";
         return false;
       }
       o->remarks_at = *at;
       return true;
     },
     Bit(Command::kRemind), "remind: name each day's remark at this time (08:00),\nor never: off"},
    {"prefer", 0, "SIDE",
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
     Bit(Command::kSync), "sync: settle conflicts for local or remote\n(default: keep both)"},
    {"horizon", 0, "DAYS",
     [](const char* v, Options* o, std::string* error) {
       return Number(v, "--horizon", 1, 109208, &o->horizon, error);
     },
     Bit(Command::kSync),
     "sync: show the vdir's series this many days ahead\n(730), half as far back"},
    {"help", 'h', nullptr,
     [](const char*, Options* o, std::string*) {
       o->command = Command::kHelp;
       return true;
     },
     kEveryCommand, "show this text"},
    {"version", 0, nullptr,
     [](const char*, Options* o, std::string*) {
       o->command = Command::kVersion;
       return true;
     },
     kEveryCommand, "show the version"},
};
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);
constexpr int kCommandCount = static_cast<int>(sizeof kCommands / sizeof kCommands[0]);

std::string CommandList() {
  std::string list;
  for (int i = 0; i < kCommandCount; ++i) {
    list += kCommands[i].name;
    list += i + 2 < kCommandCount ? ", " : i + 1 < kCommandCount ? " or " : "";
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

// "-C DIR" for an option with a letter, "--from DATE" for the others: as
// the usage lines show it.
std::string Short(const OptionRow& row) {
  const std::string name = row.short_name != 0 ? std::string("-") + row.short_name
                                               : std::string("--") + row.name;
  return row.argument != nullptr ? name + " " + row.argument : name;
}

// Words after `lead`, broken before 80 columns, each new line indented to
// `indent`.
std::string Wrapped(const std::string& lead, const std::vector<std::string>& words,
                    std::size_t indent) {
  std::string text = lead;
  std::size_t column = lead.size();
  for (const std::string& word : words) {
    if (column + 1 + word.size() > 79 && column > indent) {
      text += "\n" + std::string(indent, ' ');
      column = indent;
    } else {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
  }
  return text + "\n";
}

std::string UsageLine(const CommandName& command, bool first) {
  const std::string lead = std::string(first ? "usage: " : "       ") + "quendaro-files [-C DIR] " +
                           command.name;
  std::vector<std::string> words;
  for (const OptionRow& row : kOptions) {
    if (row.commands & Bit(command.command)) words.push_back("[" + Short(row) + "]");
  }
  std::string operands = command.operands;
  for (std::size_t at = 0; at < operands.size();) {
    const std::size_t blank = operands.find(' ', at);
    words.push_back(operands.substr(at, blank - at));
    at = blank == std::string::npos ? operands.size() : blank + 1;
  }
  return Wrapped(lead, words, 31);
}

// "  -C DIR, --directory=DIR  work on ..." with the help's further lines
// below its first.
std::string OptionLines(const OptionRow& row) {
  constexpr std::size_t kHelpColumn = 22;
  std::string left = "  ";
  if (row.short_name != 0) {
    left += std::string("-") + row.short_name + (row.argument ? std::string(" ") + row.argument : "") +
            ", ";
    left += std::string("--") + row.name + (row.argument ? std::string("=") + row.argument : "");
  } else {
    left += std::string("--") + row.name + (row.argument ? std::string(" ") + row.argument : "");
  }
  std::string text = left;
  if (left.size() + 2 > kHelpColumn) {
    text += "\n" + std::string(kHelpColumn, ' ');
  } else {
    text += std::string(kHelpColumn - left.size(), ' ');
  }
  const std::string help = row.help;
  for (std::size_t at = 0; at < help.size();) {
    const std::size_t end = help.find('\n', at);
    if (at != 0) text += std::string(kHelpColumn, ' ');
    text += help.substr(at, end - at) + "\n";
    at = end == std::string::npos ? help.size() : end + 1;
  }
  return text;
}

// A date of days back ("-3") stands where an operand may stand, and no
// option is a digit: such a word is marked so that getopt_long takes it for
// an operand, and the mark is taken away after. The values of options are
// left alone, and so is everything after "--".
constexpr char kDaysBackMark[] = "\x01";

void MarkDaysBack(std::vector<std::string>* words) {
  for (std::size_t i = 1; i < words->size(); ++i) {
    std::string& word = (*words)[i];
    if (word == "--") return;
    const OptionRow* valued = nullptr;
    for (const OptionRow& row : kOptions) {
      if (row.argument == nullptr) continue;
      // getopt_long takes a long option's unambiguous beginning too.
      const bool long_name = word.size() > 2 && word.rfind("--", 0) == 0 &&
                             std::string(row.name).rfind(word.substr(2), 0) == 0;
      if (long_name || (row.short_name != 0 && word == std::string("-") + row.short_name)) {
        valued = &row;
      }
    }
    if (valued != nullptr) {
      ++i;  // its value
      continue;
    }
    if (word.size() >= 2 && word[0] == '-' &&
        word.find_first_not_of("0123456789", 1) == std::string::npos) {
      word.insert(0, kDaysBackMark);
    }
  }
}

}  // namespace

std::string UsageText() {
  std::string text;
  for (int i = 0; i < kCommandCount; ++i) text += UsageLine(kCommands[i], i == 0);
  text += "       quendaro-files --help | --version\n\n";
  for (const CommandName& c : kCommands) {
    const std::string name = c.name;
    text += "  " + name + std::string(9 - name.size(), ' ') + c.help + "\n";
  }
  text += "\n";
  for (const OptionRow& row : kOptions) text += OptionLines(row);
  text +=
      "\n"
      "DATE: YYYY-MM-DD, YYYY-MM (a month), today, tomorrow, yesterday, +N or -N days\n"
      "from today, or a weekday (the next one after today): see DATES in\n"
      "quendaro-files(1).\n"
      "\n"
      "Exit status: 0 all well, 1 problems found or left out (search, remind: nothing\n"
      "found; add: the half hour is taken), 2 usage or file error, 3 the set is busy\n"
      "(open for writing in another program: run again later).\n";
  return text;
}

std::vector<OptionShown> OptionTable() {
  std::vector<OptionShown> table;
  for (const OptionRow& row : kOptions) {
    OptionShown shown{std::string("--") + row.name, row.short_name,
                      row.argument ? row.argument : "", {}};
    for (const CommandName& c : kCommands) {
      if (row.commands & Bit(c.command)) shown.commands.push_back(c.name);
    }
    table.push_back(shown);
  }
  return table;
}

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const CommandName& c : kCommands) names.push_back(c.name);
  return names;
}

bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = {};
  std::vector<std::string> words{"quendaro-files"};
  words.insert(words.end(), args.begin(), args.end());
  MarkDaysBack(&words);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::string short_options = ":";  // ':' first: a missing value is told apart
  std::vector<option> long_options;
  for (int i = 0; i < kOptionCount; ++i) {
    const OptionRow& row = kOptions[i];
    const bool takes_value = row.argument != nullptr;
    if (row.short_name != 0) {
      short_options += row.short_name;
      if (takes_value) short_options += ':';
    }
    long_options.push_back({row.name, takes_value ? required_argument : no_argument, nullptr,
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
  for (std::string& operand : operands) {
    if (operand.rfind(kDaysBackMark, 0) == 0) operand.erase(0, 1);
  }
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
  for (const OptionRow* row : given) {
    if (row->commands != kEveryCommand && !(row->commands & Bit(options->command))) {
      const std::string shown = row->short_name != 0 ? std::string("-") + row->short_name
                                                     : std::string("--") + row->name;
      *error = shown + " is an option of " + TakenBy(*row);
      return false;
    }
  }
  // add takes its TIME unless the text goes into the remark.
  const int least = command->least + (command->command == Command::kAdd && !options->remark);
  if (operands.size() < 1 + static_cast<std::size_t>(least)) {
    *error = command->operand_missing;
    return false;
  }
  const std::size_t most = 1 + static_cast<std::size_t>(command->most);
  if (command->most >= 0 && operands.size() > most) {
    *error = "unexpected argument '" + operands[most] + "'";
    return false;
  }
  return FormatOfCommand(options, error) && OperandsOfCommand(operands, options, error);
}

}  // namespace tools
