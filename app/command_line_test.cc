/*
 * Drives ParseArguments with word lists as a shell would pass them and checks the action,
 * directory and error text that come back. Parse builds the argument vector for the table-driven
 * cases and for the repeated parses. The last test reads the help text itself, without parsing.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

using Action = Arguments::Action;

// Takes the words by value because getopt_long wants writable char pointers. They point into
// words, which outlives the call, and the result holds its own strings.
Arguments Parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  static char program[] = "quendaro";
  argv.push_back(program);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The closing null is not counted: for -C x the vector has four entries and argc is 3.
  return ParseArguments(static_cast<int>(argv.size()) - 1, argv.data());
}

TEST(CommandLine, WhatEachFormAsksFor) {
  struct Case {
    std::vector<std::string> words;
    Action action;
    std::string directory;
  };
  const Case cases[] = {
      {{}, Action::kRun, ""},
      {{"--help"}, Action::kHelp, ""},
      {{"--version"}, Action::kVersion, ""},
      {{"-C", "/tmp/days"}, Action::kRun, "/tmp/days"},
      {{"-C/tmp/days"}, Action::kRun, "/tmp/days"},
      {{"--directory=days"}, Action::kRun, "days"},
      {{"--directory", "days"}, Action::kRun, "days"},
      {{"-C", "-odd-name"}, Action::kRun, "-odd-name"},  // the value is taken as it is
  };
  for (const Case& c : cases) {
    const Arguments parsed = Parse(c.words);
    EXPECT_EQ(parsed.action, c.action) << testing::PrintToString(c.words) << " " << parsed.error;
    EXPECT_EQ(parsed.directory, c.directory) << testing::PrintToString(c.words);
  }
}

// Each case gives only a fragment the message must contain, so wording can change around it. The
// message must also stay on one line.
TEST(CommandLine, EverythingElseIsAUsageErrorThatSaysWhat) {
  struct Case {
    std::vector<std::string> words;
    std::string error_names;
  };
  const Case cases[] = {
      {{"-h"}, "'-h'"},
      {{"--frobnicate"}, "'--frobnicate'"},
      {{"--help=yes"}, "'--help=yes'"},
      {{"days"}, "'days'"},
      {{"-C", "a", "b"}, "'b'"},
      {{"-C"}, "needs the name of a directory"},
      {{"--directory"}, "needs the name of a directory"},
      {{"--directory="}, "needs the name of a directory"},
      {{"-C", "a", "-C", "b"}, "twice"},
      {{"--help", "--version"}, "do not go together"},
      {{"--version", "-C", "a"}, "takes no directory"},
      // An operand ends the options: what follows is not read as one.
      {{"days", "--help"}, "'days'"},
  };
  for (const Case& c : cases) {
    const Arguments parsed = Parse(c.words);
    EXPECT_EQ(parsed.action, Action::kUsageError) << testing::PrintToString(c.words);
    EXPECT_NE(parsed.error.find(c.error_names), std::string::npos)
        << testing::PrintToString(c.words) << ": " << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
  }
}

// The order matters: the first parse leaves optind at 2. Without the reset, the second would begin
// at x, take it for an operand and lose the directory.
TEST(CommandLine, ASecondParseStartsAfresh) {
  EXPECT_EQ(Parse({"--frobnicate"}).action, Action::kUsageError);
  EXPECT_EQ(Parse({"-C", "x"}).directory, "x");
  EXPECT_EQ(Parse({}).action, Action::kRun);
}

TEST(CommandLine, HelpNamesEveryOption) {
  const std::string help = HelpText();
  EXPECT_TRUE(help.starts_with(UsageText()));
  for (const char* option : {"-C DIR", "--directory=DIR", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  for (std::size_t start = 0; start < help.size();) {
    const std::size_t end = help.find('\n', start);
    // Has to stop the test: npos + 1 wraps to 0, and the loop would start over without end.
    ASSERT_NE(end, std::string::npos);
    // Excludes the newline, so 79 columns of text still pass.
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace app
