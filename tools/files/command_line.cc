#include "tools/files/command_line.h"

namespace tools {

namespace {

struct Name {
  const char* name;
  Command command;
};
constexpr Name kCommands[] = {{"check", Command::kCheck},   {"repair", Command::kRepair},
                              {"export", Command::kExport}, {"import", Command::kImport},
                              {"agenda", Command::kAgenda}, {"search", Command::kSearch},
                              {"remind", Command::kRemind}};

// A whole number from `low` to `high`.
bool NumberIn(const std::string& text, int low, int high, int* value) {
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *value = std::stoi(text);
  return *value >= low && *value <= high;
}

// The operands and options of agenda, search and remind, which share them.
bool DayOptions(const std::vector<std::string>& operands,
                const std::vector<std::string>& day_options, bool have_format, Options* options,
                std::string* error) {
  const Command c = options->command;
  const char* name = c == Command::kAgenda ? "agenda" : c == Command::kSearch ? "search" : "remind";
  if (options->dry_run || !options->output.empty()) {
    *error = std::string(options->dry_run ? "--dry-run" : "-o") + " is not an option of " + name;
    return false;
  }
  if (have_format && options->event_format.empty()) {
    *error = "--format needs 'tsv' or a template";
    return false;
  }
  for (const std::string& option : day_options) {
    const bool fits = (option == "--from" || option == "--to") ? c != Command::kRemind
                      : option == "--days"                     ? c == Command::kAgenda
                      : option == "--regex"                    ? c == Command::kSearch
                                                               : c == Command::kRemind;
    if (!fits) {
      *error = option + " is not an option of " + name;
      return false;
    }
  }
  const std::size_t most = c == Command::kRemind ? 1 : 2;
  if (c == Command::kSearch && (operands.size() < 2 || operands[1].empty())) {
    *error = "search needs the text to find";
    return false;
  }
  if (operands.size() > most) {
    *error = "unexpected argument '" + operands[most] + "'";
    return false;
  }
  if (c == Command::kSearch) options->pattern = operands[1];
  if (c == Command::kAgenda && operands.size() == 2) {
    if (!options->from.empty()) {
      *error = "agenda takes a DATE or --from, not both";
      return false;
    }
    options->from = operands[1];
  }
  if (c == Command::kAgenda && options->days != 0 && !options->to.empty()) {
    *error = "agenda takes --days or --to, not both";
    return false;
  }
  return true;
}

}  // namespace

std::string UsageText() {
  return "usage: quendaro-files [-C DIR] check\n"
         "       quendaro-files [-C DIR] repair\n"
         "       quendaro-files [-C DIR] export [--format ics|csv|json] [-o FILE]\n"
         "       quendaro-files [-C DIR] import [--dry-run] [--replace | --keep] FILE\n"
         "       quendaro-files [-C DIR] agenda [DATE] [--days N | --to DATE] [--format F]\n"
         "       quendaro-files [-C DIR] search [--regex] [--from DATE] [--to DATE] TEXT\n"
         "       quendaro-files [-C DIR] remind [--minutes N] [--format F]\n"
         "\n"
         "  check    check every structure of QUENDARO.DAT, .MEM and .K01 (reads only)\n"
         "  repair   write a sound file set from what can be read; old files kept as *.bak\n"
         "  export   write every day in date order (iCalendar by default)\n"
         "  import   put the events of an iCalendar file (or a JSON export) into the days\n"
         "  agenda   the days from DATE (today) for N days (1): spans and remarks\n"
         "  search   every line and remark holding TEXT (any case), with its date and time\n"
         "  remind   what starts within the next N minutes (15); status 1: nothing\n"
         "\n"
         "  -C DIR        work on the file set in DIR instead of the current directory\n"
         "  --format FMT  ics, csv or json (export)\n"
         "  -o FILE       write the export to FILE instead of standard output\n"
         "  --dry-run     show what import would change, change nothing\n"
         "  --replace     on a half hour that holds other text, take the imported text\n"
         "  --keep        on a half hour that holds other text, keep it without a report\n"
         "  --format F    agenda, search, remind: a line per event, 'tsv' or a template\n"
         "                of {date} {start} {end} {kind} {text} {weekday}\n"
         "  --days N, --from DATE, --to DATE   the days to show or search; DATE is\n"
         "                2026-12-24, today, tomorrow or yesterday\n"
         "  --regex       search TEXT as a POSIX extended regular expression\n"
         "  --minutes N   how far remind looks ahead\n"
         "\n"
         "Exit status: 0 all well, 1 problems found or left out (search, remind: nothing\n"
         "found), 2 usage or file error.\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = {};
  bool have_format = false;
  std::vector<std::string> operands;
  std::vector<std::string> day_options;  // given options of agenda, search and remind
  auto value_of = [&](std::size_t& i, const std::string& option, std::string* value) {
    if (i + 1 >= args.size()) {
      *error = "option " + option + " needs a value";
      return false;
    }
    *value = args[++i];
    return true;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {  // what follows is operands (a text to search for that begins with '-')
      operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                      args.end());
      break;
    }
    if (a == "--help" || a == "-h") {
      options->command = Command::kHelp;
      return true;
    }
    if (a == "--version") {
      options->command = Command::kVersion;
      return true;
    }
    if (a == "-C") {
      if (!value_of(i, a, &options->directory)) return false;
      if (options->directory.empty()) {
        *error = "option -C needs a directory";
        return false;
      }
    } else if (a == "-o") {
      if (!value_of(i, a, &options->output)) return false;
      if (options->output.empty()) {
        *error = "option -o needs a file name";
        return false;
      }
    } else if (a == "--format" || a.rfind("--format=", 0) == 0) {
      std::string value;
      if (a == "--format") {
        if (!value_of(i, a, &value)) return false;
      } else {
        value = a.substr(9);
      }
      options->event_format = value;
      have_format = true;
    } else if (a == "--dry-run") {
      options->dry_run = true;
    } else if (a == "--replace" || a == "--keep") {
      const Clash clash = a == "--replace" ? Clash::kReplace : Clash::kKeep;
      if (options->clash != Clash::kReport && options->clash != clash) {
        *error = "--replace and --keep exclude each other";
        return false;
      }
      options->clash = clash;
    } else if (a == "--regex") {
      options->regex = true;
      day_options.push_back(a);
    } else if (a == "--from" || a == "--to" || a == "--days" || a == "--minutes") {
      std::string value;
      if (!value_of(i, a, &value)) return false;
      day_options.push_back(a);
      if (a == "--from") options->from = value;
      if (a == "--to") options->to = value;
      if (a == "--days" && !NumberIn(value, 1, 109208, &options->days)) {
        *error = "--days needs a number of days from 1 to 109208";
        return false;
      }
      if (a == "--minutes" && !NumberIn(value, 1, 10080, &options->minutes)) {
        *error = "--minutes needs a number of minutes from 1 to 10080 (a week)";
        return false;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      *error = "unknown option '" + a + "'";
      return false;
    } else {
      operands.push_back(a);
    }
  }
  if (operands.empty()) {
    *error = "no command given (check, repair, export, import, agenda, search or remind)";
    return false;
  }
  for (const Name& n : kCommands) {
    if (operands[0] == n.name) options->command = n.command;
  }
  if (options->command == Command::kNone) {
    *error = "unknown command '" + operands[0] +
             "' (check, repair, export, import, agenda, search or remind)";
    return false;
  }
  const Command c = options->command;
  if (c == Command::kAgenda || c == Command::kSearch || c == Command::kRemind) {
    return DayOptions(operands, day_options, have_format, options, error);
  }
  const std::size_t want = c == Command::kImport ? 2 : 1;
  if (operands.size() < want) {
    *error = "import needs the file to import";
    return false;
  }
  if (operands.size() > want) {
    *error = "unexpected argument '" + operands[want] + "'";
    return false;
  }
  if (c == Command::kImport) options->input = operands[1];
  if (!day_options.empty()) {
    *error = day_options.front() + " is an option of agenda, search or remind";
    return false;
  }
  if ((have_format || !options->output.empty()) && c != Command::kExport) {
    *error = std::string(have_format ? "--format" : "-o") + " is an option of export only";
    return false;
  }
  if (have_format) {
    const std::string value = options->event_format;
    options->event_format.clear();
    if (value == "ics") {
      options->format = Format::kIcs;
    } else if (value == "csv") {
      options->format = Format::kCsv;
    } else if (value == "json") {
      options->format = Format::kJson;
    } else {
      *error = "unknown format '" + value + "' (ics, csv or json)";
      return false;
    }
  }
  if (options->dry_run && c != Command::kImport) {
    *error = "--dry-run is an option of import only";
    return false;
  }
  if (options->clash != Clash::kReport && c != Command::kImport) {
    *error = "--replace and --keep are options of import only";
    return false;
  }
  return true;
}

}  // namespace tools
