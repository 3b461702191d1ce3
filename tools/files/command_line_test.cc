/*
 * Runs argument lists, given without the program name, through ParseCommandLine and compares
 * either the Options it fills in or the error it returns. Refusals are compared as whole strings,
 * so rewording a message of the parser means changing the tables here too. Each case starts from
 * fresh Options and an empty error, so nothing carries over from one parse to the next.
 */
#include "tools/files/command_line.h"

#include <gtest/gtest.h>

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

TEST(CommandLine, ReadsTheExportRange) {
  Options options;
  std::string error;
  // Both bounds are themselves valid days, and the two spellings, with a space and with an equals
  // sign, must read alike. One day later, 2100-01-01, is refused in SaysWhatIsWrong.
  ASSERT_TRUE(ParseCommandLine({"export", "--from", "1801-01-01", "--to=2099-12-31"}, &options,
                               &error))
      << error;
  EXPECT_EQ(options.first_day, quendaro::kFirstDaynum);
  EXPECT_EQ(options.last_day, quendaro::kLastDaynum);
}

TEST(CommandLine, SaysWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // Some rows pin which complaint comes first: a lone -C has no command either, yet the missing
  // value is reported. An empty -C is refused, as an empty directory in Options stands for the
  // current one. The three bad dates differ: 2030-02-30 does not exist, 2100-01-01 is out of range
  // and 1990-1-1 lacks the padding zeros, but all get the same wording.
  const Case cases[] = {
      {{}, "no command given (check, repair, export, import, agenda, search, remind or sync)"},
      {{"mend"}, "unknown command 'mend' (check, repair, export, import, agenda, search, remind or sync)"},
      {{"check", "-x"}, "unknown option '-x'"},
      {{"-C"}, "option -C needs a value"},
      {{"-C", "", "check"}, "option -C needs a directory"},
      {{"export", "--format", "xml"},
       "unknown format 'xml' (ics, csv, json, days-csv or days-json)"},
      {{"check", "-o", "out"}, "-o is an option of export only"},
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
      {{"export", "--from", "2030-02-30"},
       "option --from needs a date from 1801-01-01 to 2099-12-31 as YYYY-MM-DD, not '2030-02-30'"},
      {{"export", "--to", "2100-01-01"},
       "option --to needs a date from 1801-01-01 to 2099-12-31 as YYYY-MM-DD, not '2100-01-01'"},
      {{"export", "--to", "1990-1-1"},
       "option --to needs a date from 1801-01-01 to 2099-12-31 as YYYY-MM-DD, not '1990-1-1'"},
      {{"export", "--from", "2030-01-02", "--to", "2030-01-01"}, "--from is after --to"},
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
    // Compared only when the row is accepted; in a refused row the value has no effect.
    Clash clash;
    const char* error;  // empty: accepted
  };
  // Giving --keep twice is accepted, while --keep together with --replace is refused.
  const Case cases[] = {
      {{"import", "a.ics"}, Clash::kReport, ""},
      {{"import", "--replace", "a.ics"}, Clash::kReplace, ""},
      {{"--keep", "import", "a.ics", "--keep"}, Clash::kKeep, ""},
      {{"import", "--keep", "--replace", "a.ics"},
       Clash::kKeep,
       "--replace and --keep exclude each other"},
      {{"export", "--replace"}, Clash::kReport, "--replace is an option of import only"},
  };
  for (const Case& c : cases) {
    // Most rows start with import, so the second word tells more. Each row therefore needs at
    // least two arguments.
    SCOPED_TRACE(c.args[1]);
    Options options;
    std::string error;
    // An empty expected error means the parse must succeed, and the next check then also demands
    // that success leaves the error empty.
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
