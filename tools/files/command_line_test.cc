#include "tools/files/command_line.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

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
      {{"sync", "--dry-run", "cal"}, Command::kSync, "", Format::kIcs, "", true, "cal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    Options options;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.args, &options, &error)) << error;
    EXPECT_EQ(options.command, c.command);
    EXPECT_EQ(options.directory, c.directory);
    EXPECT_EQ(options.format, c.format);
    EXPECT_EQ(options.output, c.output);
    EXPECT_EQ(options.dry_run, c.dry_run);
    EXPECT_EQ(options.input, c.input);
  }
}

TEST(CommandLine, SaysWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{}, "no command given (check, repair, export, import or sync)"},
      {{"mend"}, "unknown command 'mend' (check, repair, export, import or sync)"},
      {{"check", "-x"}, "unknown option '-x'"},
      {{"-C"}, "option -C needs a value"},
      {{"-C", "", "check"}, "option -C needs a directory"},
      {{"export", "--format", "xml"}, "unknown format 'xml' (ics, csv or json)"},
      {{"check", "-o", "out"}, "-o is an option of export only"},
      {{"import", "--format", "ics", "a.ics"}, "--format is an option of export only"},
      {{"export", "--dry-run"}, "--dry-run is an option of import and sync only"},
      {{"sync"}, "sync needs the vdir to sync with"},
      {{"sync", "--prefer", "mine", "cal"}, "unknown side 'mine' for --prefer (local or remote)"},
      {{"import", "--prefer", "local", "a.ics"}, "--prefer is an option of sync only"},
      {{"import"}, "import needs the file to import"},
      {{"import", "a.ics", "b.ics"}, "unexpected argument 'b.ics'"},
      {{"check", "now"}, "unexpected argument 'now'"},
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

TEST(CommandLine, SyncTakesTheSideThatWinsAConflict) {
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
