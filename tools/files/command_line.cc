#include "tools/files/command_line.h"

namespace tools {

namespace {

struct Name {
  const char* name;
  Command command;
};
constexpr Name kCommands[] = {{"check", Command::kCheck},
                              {"repair", Command::kRepair},
                              {"export", Command::kExport},
                              {"import", Command::kImport},
                            {"sync", Command::kSync}};

}  // namespace

std::string UsageText() {
  return "usage: quendaro-files [-C DIR] check\n"
         "       quendaro-files [-C DIR] repair\n"
         "       quendaro-files [-C DIR] export [--format ics|csv|json] [-o FILE]\n"
         "       quendaro-files [-C DIR] import [--dry-run] FILE\n"
         "       quendaro-files [-C DIR] sync [--dry-run] [--prefer local|remote] VDIR\n"
         "\n"
         "  check    check every structure of QUENDARO.DAT, .MEM and .K01 (reads only)\n"
         "  repair   write a sound file set from what can be read; old files kept as *.bak\n"
         "  export   write every day in date order (iCalendar by default)\n"
         "  import   put the events of an iCalendar file (or a JSON export) into the days\n"
         "  sync     make the days and a vdir (one .ics file per event) alike, both ways\n"
         "\n"
         "  -C DIR        work on the file set in DIR instead of the current directory\n"
         "  --format FMT  ics, csv or json (export)\n"
         "  -o FILE       write the export to FILE instead of standard output\n"
         "  --dry-run     show what import or sync would change, change nothing\n"
         "  --prefer SIDE settle sync conflicts for local or remote (default: keep both)\n"
         "\n"
         "Exit status: 0 all well, 1 problems found or left out, 2 usage or file error.\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = {};
  bool have_format = false;
  bool have_prefer = false;
  std::vector<std::string> operands;
  auto value_of = [&](std::size_t& i, const std::string& option, std::string* value) {
    if (i + 1 >= args.size()) {
      *error = "option " + option + " needs a value";
      return false;
    }
    *value = args[++i];
    return true;
  };
  // "--name VALUE" or "--name=VALUE".
  auto long_value = [&](std::size_t& i, const std::string& option, std::string* value) {
    const std::size_t equals = option.find('=');
    if (equals == std::string::npos) return value_of(i, option, value);
    *value = option.substr(equals + 1);
    return true;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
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
      if (!long_value(i, a, &value)) return false;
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
      have_format = true;
    } else if (a == "--prefer" || a.rfind("--prefer=", 0) == 0) {
      std::string value;
      if (!long_value(i, a, &value)) return false;
      if (value == "local") {
        options->prefer = Prefer::kLocal;
      } else if (value == "remote") {
        options->prefer = Prefer::kRemote;
      } else {
        *error = "unknown side '" + value + "' for --prefer (local or remote)";
        return false;
      }
      have_prefer = true;
    } else if (a == "--dry-run") {
      options->dry_run = true;
    } else if (a.size() > 1 && a[0] == '-') {
      *error = "unknown option '" + a + "'";
      return false;
    } else {
      operands.push_back(a);
    }
  }
  if (operands.empty()) {
    *error = "no command given (check, repair, export, import or sync)";
    return false;
  }
  for (const Name& n : kCommands) {
    if (operands[0] == n.name) options->command = n.command;
  }
  if (options->command == Command::kNone) {
    *error = "unknown command '" + operands[0] + "' (check, repair, export, import or sync)";
    return false;
  }
  const Command c = options->command;
  const bool takes_operand = c == Command::kImport || c == Command::kSync;
  const std::size_t want = takes_operand ? 2 : 1;
  if (operands.size() < want) {
    *error = c == Command::kSync ? "sync needs the vdir to sync with"
                                 : "import needs the file to import";
    return false;
  }
  if (operands.size() > want) {
    *error = "unexpected argument '" + operands[want] + "'";
    return false;
  }
  if (takes_operand) options->input = operands[1];
  if ((have_format || !options->output.empty()) && c != Command::kExport) {
    *error = std::string(have_format ? "--format" : "-o") + " is an option of export only";
    return false;
  }
  if (options->dry_run && !takes_operand) {
    *error = "--dry-run is an option of import and sync only";
    return false;
  }
  if (have_prefer && c != Command::kSync) {
    *error = "--prefer is an option of sync only";
    return false;
  }
  return true;
}

}  // namespace tools
