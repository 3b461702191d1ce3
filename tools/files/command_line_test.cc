#include "tools/files/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/values.h"

namespace tools {
namespace {

// A row spells out the defaults as well: where no --format is given it expects Format::kIcs, even
// for commands that export nothing.
TEST(CommandLine, TakesCommandsAndOptionsInAnyOrder) {
  struct Case {
    std::vector<std::string> args;
    Command command;
    std::string directory;
    Format format;
    std::string output;
    bool dry_run;
    std::string input;
  };
  // With check --help the result is kHelp, so help wins over a command that stands before it.
  const Case cases[] = {
      {{"check"}, Command::kCheck, "", Format::kIcs, "", false, ""},
      {{"-C", "/data", "repair"}, Command::kRepair, "/data", Format::kIcs, "", false, ""},
      {{"export"}, Command::kExport, "", Format::kIcs, "", false, ""},
      {{"export", "--format", "csv", "-o", "days.csv", "-C", "d"},
       Command::kExport,
       "d",
       Format::kCsv,
       "days.csv",
       false,
       ""},
      {{"--format=json", "export"}, Command::kExport, "", Format::kJson, "", false, ""},
      {{"import", "--dry-run", "in.ics"}, Command::kImport, "", Format::kIcs, "", true, "in.ics"},
      {{"check", "--help"}, Command::kHelp, "", Format::kIcs, "", false, ""},
      {{"--version"}, Command::kVersion, "", Format::kIcs, "", false, ""},
      {{"-Cdir", "check"}, Command::kCheck, "dir", Format::kIcs, "", false, ""},
      {{"--directory=dir", "export", "--format", "days-json", "--output=o.json"},
       Command::kExport,
       "dir",
       Format::kDaysJson,
       "o.json",
       false,
       ""},
      {{"export", "--format=days-csv"}, Command::kExport, "", Format::kDaysCsv, "", false, ""},
      {{"sync", "--dry-run", "cal"}, Command::kSync, "", Format::kIcs, "", true, "cal"},
  };
  for (const Case& c : cases) {
    // The first word labels a failure. front() needs a non-empty list, so the empty command line
    // is tested in SaysWhatIsWrong, which sets no trace. Several rows begin with export and share
    // a label.
    SCOPED_TRACE(c.args.front());
    Options options;
    std::string error;
    // ASSERT ends the whole test at the first refused list, since the fields of a refused parse
    // say nothing; the EXPECT lines below let the remaining rows run.
    ASSERT_TRUE(ParseCommandLine(c.args, &options, &error)) << error;
    EXPECT_EQ(options.command, c.command);
    EXPECT_EQ(options.directory, c.directory);
    EXPECT_EQ(options.format, c.format);
    EXPECT_EQ(options.output, c.output);
    EXPECT_EQ(options.dry_run, c.dry_run);
    EXPECT_EQ(options.input, c.input);
  }
}

TEST(CommandLine, KeepsDatesAsWrittenForEachCommandToRead) {
  Options options;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"export", "--from", "2027-02", "--to=friday"}, &options, &error))
      << error;
  EXPECT_EQ(options.from, "2027-02");
  EXPECT_EQ(options.to, "friday");
}

// A date of days back looks like an option: it is taken as the operand it
// stands for, also as the value of an option and inside add's text.
TEST(CommandLine, TakesDaysBackForOperands) {
  struct Case {
    std::vector<std::string> args;
    std::string from, to, date, text;
  };
  const Case cases[] = {
      {{"agenda", "-3"}, "-3", "", "", ""},
      {{"agenda", "-3", "--days", "7"}, "-3", "", "", ""},
      {{"search", "--from", "-30", "--to", "+2", "tea"}, "-30", "+2", "", ""},
      {{"search", "--fro", "-30", "tea"}, "-30", "", "", ""},
      {{"add", "-1", "09:00", "-5", "degrees"}, "", "", "-1", "-5 degrees"},
      {{"add", "today", "09:00", "--", "-v", "is", "verbose"}, "", "", "today", "-v is verbose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    Options options;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.args, &options, &error)) << error;
    EXPECT_EQ(options.from, c.from);
    EXPECT_EQ(options.to, c.to);
    EXPECT_EQ(options.date, c.date);
    EXPECT_EQ(options.text, c.text);
  }
}

TEST(CommandLine, AddTakesTheDayTheHalfHoursAndTheText) {
  struct Case {
    std::vector<std::string> args;
    int slot, slot_count;
    bool remark;
    std::string text;
    Clash clash;
  };
  const Case cases[] = {
      {{"add", "2027-03-01", "09:00", "Dentist"}, 19, 1, false, "Dentist", Clash::kReport},
      {{"add", "tomorrow", "9:30-11:00", "Team", "meeting"}, 20, 3, false, "Team meeting",
       Clash::kReport},
      {{"add", "--replace", "fri", "00:00-24:00", "Away"}, 1, 48, false, "Away", Clash::kReplace},
      {{"add", "+2", "23:30", "Late"}, 48, 1, false, "Late", Clash::kReport},
      {{"add", "2027-03-01", "--remark", "Ann's", "birthday"}, 0, 1, true, "Ann's birthday",
       Clash::kReport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Options options;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.args, &options, &error)) << error;
    EXPECT_EQ(options.command, Command::kAdd);
    EXPECT_EQ(options.remark, c.remark);
    if (!c.remark) {
      EXPECT_EQ(options.slot, c.slot);
      EXPECT_EQ(options.slot_count, c.slot_count);
    }
    EXPECT_EQ(options.text, c.text);
    EXPECT_EQ(options.clash, c.clash);
  }
}

TEST(CommandLine, SaysWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{}, "no command given (check, repair, export, import, add, agenda, search, remind or sync)"},
      {{"mend"},
       "unknown command 'mend' (check, repair, export, import, add, agenda, search, remind or "
       "sync)"},
      {{"check", "-x"}, "unknown option '-x'"},
      {{"-C"}, "option -C needs a value"},
      {{"-C", "", "check"}, "option -C needs a directory"},
      {{"export", "--format", "xml"},
       "unknown format 'xml' (ics, csv, json, days-csv or days-json)"},
      {{"check", "-o", "out"}, "-o is an option of export only"},
      {{"add", "--format", "tsv", "today", "--remark", "x"},
       "--format is an option of export, agenda, search and remind"},
      {{"import", "--format", "ics", "a.ics"},
       "--format is an option of export, agenda, search and remind"},
      {{"export", "--dry-run"}, "--dry-run is an option of import and sync"},
      {{"sync"}, "sync needs the vdir to sync with"},
      {{"sync", "--prefer", "mine", "cal"}, "unknown side 'mine' for --prefer (local or remote)"},
      {{"import", "--prefer", "local", "a.ics"}, "--prefer is an option of sync only"},
      {{"import"}, "import needs the file to import"},
      {{"import", "a.ics", "b.ics"}, "unexpected argument 'b.ics'"},
      {{"check", "now"}, "unexpected argument 'now'"},
      {{"check", "--from", "2030-01-01"}, "--from is an option of export, agenda and search"},
      {{"add", "today"}, "add needs a DATE, a TIME[-TIME] and the TEXT"},
      {{"add", "today", "09:00"}, "add needs a DATE, a TIME[-TIME] and the TEXT"},
      {{"add", "today", "--remark"}, "add needs a DATE, a TIME[-TIME] and the TEXT"},
      {{"add", "today", "09:00", " "}, "add needs the TEXT to write"},
      {{"add", "today", "9", "Tea"},
       "add needs a time as HH:MM or HH:MM-HH:MM (or --remark), not '9'"},
      {{"add", "today", "Tea", "time"},
       "add needs a time as HH:MM or HH:MM-HH:MM (or --remark), not 'Tea'"},
      {{"add", "today", "24:00", "Tea"},
       "add needs a time as HH:MM or HH:MM-HH:MM (or --remark), not '24:00'"},
      {{"add", "today", "09:00-25:00", "Tea"},
       "add needs a time as HH:MM or HH:MM-HH:MM (or --remark), not '09:00-25:00'"},
      {{"add", "today", "09:15", "Tea"},
       "the day's lines are half hours: '09:15' does not start and end on one"},
      {{"add", "today", "09:00-09:45", "Tea"},
       "the day's lines are half hours: '09:00-09:45' does not start and end on one"},
      {{"add", "today", "10:00-09:00", "Tea"}, "'10:00-09:00' ends before it starts"},
      {{"add", "today", "10:00-10:00", "Tea"}, "'10:00-10:00' ends before it starts"},
      {{"add", "--keep", "today", "10:00", "Tea"}, "--keep is an option of import only"},
      {{"import", "--remark", "a.ics"}, "--remark is an option of add only"},
      {{"remind", "--remarks-at", "8"},
       "option --remarks-at needs a time from 00:00 to 23:59 or off, not '8'"},
      {{"remind", "--remarks-at", "24:00"},
       "option --remarks-at needs a time from 00:00 to 23:59 or off, not '24:00'"},
      {{"export", "--from"}, "option --from needs a value"},
      {{"check", "--nothing"}, "unknown option '--nothing'"},
      {{"agenda", "--minutes", "5"}, "--minutes is an option of remind only"},
      {{"search"}, "search needs the text to find"},
      {{"search", ""}, "search needs the text to find"},
      {{"remind", "soon"}, "unexpected argument 'soon'"},
      {{"agenda", "today", "--from", "today"}, "agenda takes a DATE or --from, not both"},
      {{"agenda", "--days", "2", "--to", "today"}, "agenda takes --days or --to, not both"},
  };
  for (const Case& c : cases) {
    Options options;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, &options, &error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace tools

namespace tools {
namespace {

TEST(CommandLine, TakesTheClashChoiceOfImport) {
  struct Case {
    std::vector<std::string> args;
    Clash clash;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {{"import", "a.ics"}, Clash::kReport, ""},
      {{"import", "--replace", "a.ics"}, Clash::kReplace, ""},
      {{"--keep", "import", "a.ics", "--keep"}, Clash::kKeep, ""},
      {{"import", "--keep", "--replace", "a.ics"},
       Clash::kKeep,
       "--replace and --keep exclude each other"},
      {{"export", "--replace"}, Clash::kReport, "--replace is an option of import and add"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    Options options;
    std::string error;
    EXPECT_EQ(ParseCommandLine(c.args, &options, &error), *c.error == '\0');
    EXPECT_EQ(error, c.error);
    if (*c.error == '\0') {
      EXPECT_EQ(options.clash, c.clash);
    }
  }
}

TEST(CommandLine, SyncTakesTheSideThatWinsAConflict) {
  // In the second row local must be taken as the value of --prefer and not as the vdir, which is
  // why the input is checked too.
  const std::pair<std::vector<std::string>, Prefer> cases[] = {
      {{"sync", "cal"}, Prefer::kBoth},
      {{"sync", "--prefer", "local", "cal"}, Prefer::kLocal},
      {{"--prefer=remote", "sync", "cal"}, Prefer::kRemote},
  };
  for (const auto& [args, prefer] : cases) {
    Options options;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(args, &options, &error)) << error;
    EXPECT_EQ(options.prefer, prefer);
    EXPECT_EQ(options.input, "cal");
  }
}

}  // namespace
}  // namespace tools

namespace tools {
namespace {

TEST(CommandLine, RemindTakesTheTimeOfTheRemarks) {
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"remind"}, 8 * 60},
      {{"remind", "--remarks-at", "07:45"}, 7 * 60 + 45},
      {{"remind", "--remarks-at=0:00"}, 0},
      {{"remind", "--remarks-at", "off"}, -1},
  };
  for (const auto& [args, at] : cases) {
    Options options;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(args, &options, &error)) << error;
    EXPECT_EQ(options.remarks_at, at);
  }
}

// The lines of --help from `first` (a line holding it) up to the next usage
// line or blank line.
std::string UsageOf(const std::string& help, const std::string& command) {
  std::istringstream lines(help);
  std::string line, block;
  bool in = false;
  while (std::getline(lines, line)) {
    const bool usage = line.find("quendaro-files ") != std::string::npos;
    if (in && (usage || line.empty())) break;
    if (usage && line.find("] " + command + " ") != std::string::npos) in = true;
    if (usage && line.size() >= command.size() &&
        line.compare(line.size() - command.size() - 1, std::string::npos, " " + command) == 0) {
      in = true;
    }
    if (in) block += line + "\n";
  }
  return block;
}

// Each option of the table in the usage of every command that takes it, in
// the option list with its value, and in the manual page's OPTIONS.
TEST(CommandLine, HelpAndManualNameEveryOptionOfTheTable) {
  const std::string help = UsageText();
  const std::string options_list = help.substr(help.find("\n  -"));
  const char* source = std::getenv("QUENDARO_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "QUENDARO_SOURCE_DIR names the source tree";
  std::ifstream page(std::string(source) + "/doc/quendaro-files.1");
  ASSERT_TRUE(page.good());
  std::stringstream manual_text;
  manual_text << page.rdbuf();
  const std::string manual = manual_text.str();
  const std::size_t manual_options = manual.find("\n.SH OPTIONS\n");
  ASSERT_NE(manual_options, std::string::npos);
  const std::string manual_list =
      manual.substr(manual_options, manual.find("\n.SH ", manual_options + 1) - manual_options);
  for (const std::string& command : CommandNames()) {
    EXPECT_NE(UsageOf(help, command), "") << command << " has no usage line";
  }
  for (const OptionShown& option : OptionTable()) {
    SCOPED_TRACE(option.name);
    const std::string value = option.argument.empty() ? "" : " " + option.argument;
    const std::string in_usage =
        option.short_name != 0 ? "-" + std::string(1, option.short_name) + value
                               : option.name + value;
    for (const std::string& command : option.commands) {
      EXPECT_NE(UsageOf(help, command).find("[" + in_usage + "]"), std::string::npos)
          << "the usage of " << command << " lacks [" << in_usage << "]";
    }
    if (option.commands.empty()) {
      EXPECT_NE(help.substr(0, help.find("\n\n")).find(in_usage), std::string::npos);
    }
    const std::string listed =
        option.short_name != 0
            ? in_usage + ", " + option.name + (value.empty() ? "" : "=" + option.argument)
            : option.name + value;
    EXPECT_NE(options_list.find("  " + listed), std::string::npos) << "not listed: " << listed;
    std::string escaped;
    for (char c : option.name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    // Named whole: --remark is not found in --remarks-at.
    bool named = false;
    for (std::size_t at = manual_list.find(escaped); at != std::string::npos && !named;
         at = manual_list.find(escaped, at + 1)) {
      const char next = manual_list[at + escaped.size()];
      named = next != '\\' && !(next >= 'a' && next <= 'z');
    }
    EXPECT_TRUE(named) << "the manual's OPTIONS lack " << escaped;
  }
}

}  // namespace
}  // namespace tools
