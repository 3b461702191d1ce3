/*
 * Looks topics up in small help files held as strings and checks the outcome and the lines. One
 * shared file covers both line endings, an over-long topic name and a topic with only a blank
 * line; the other files are built where needed. No screen or disk is involved, since the lookup
 * works on text alone.
 */
#include "screen/help_text.h"

#include <gtest/gtest.h>

namespace screen {
namespace {

using Outcome = HelpLookup::Outcome;

const std::string kFile =
    "QUENDARO HELP\r\n"
    "@CALENDAR\r\n"
    "\r\n"
    "Arrows move the bar.\r\n"
    "\tEnter opens the day.\r\n"
    "\r\n"
    "@commentsXYZ\n"
    "The remark.\n"
    "@EMPTY\n"
    "\n"
    "@APPOINT\n"
    "A very long line that goes on and on.\n";

TEST(HelpText, FindsTopicTextWithoutSurroundingBlankLines) {
  const HelpLookup found = FindHelpTopic(kFile, "calendar", 76, 23);
  ASSERT_EQ(found.outcome, Outcome::kFound);
  ASSERT_EQ(found.lines.size(), 2u);
  EXPECT_EQ(found.lines[0], "Arrows move the bar.");
  // The tab stands at the start of the line, so it becomes 8 blanks.
  EXPECT_EQ(found.lines[1], "        Enter opens the day.");
}

TEST(HelpText, ComparesTopicsAsEightUpperCaseCharacters) {
  EXPECT_EQ(FindHelpTopic(kFile, "COMMENTS", 76, 23).lines.at(0), "The remark.");
}

TEST(HelpText, CutsLinesAndLineCount) {
  const HelpLookup found = FindHelpTopic(kFile, "APPOINT", 11, 23);
  EXPECT_EQ(found.lines.at(0), "A very long");
  std::string many = "QUENDARO HELP\n@T\n";
  for (int i = 0; i < 100; ++i) many += "line\n";
  EXPECT_EQ(FindHelpTopic(many, "T", 76, 23).lines.size(), 23u);
}

TEST(HelpText, TellsAMissingTopicFromAFileThatIsNoHelpFile) {
  struct Case {
    std::optional<std::string> contents;
    const char* topic;
    Outcome outcome;
  };
  // The text with the NUL gives its length, 14 + 10 + 6 = 30, because a string made from the bare
  // literal would stop at the NUL and pass as a help file.
  const Case cases[] = {
      {std::nullopt, "CALENDAR", Outcome::kNotHelpFile},
      {std::string("no signature\n@CALENDAR\ntext\n"), "CALENDAR", Outcome::kNotHelpFile},
      {std::string("QUENDARO HELP\n@CALENDAR\nte\0xt\n", 30), "CALENDAR", Outcome::kNotHelpFile},
      {std::string(""), "CALENDAR", Outcome::kNotHelpFile},
      {kFile, "NOSUCH", Outcome::kNoTopic},
      {kFile, "EMPTY", Outcome::kNoTopic},
      {kFile, "", Outcome::kNoTopic},
      {std::string("QUENDARO HELP"), "CALENDAR", Outcome::kNoTopic},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindHelpTopic(c.contents, c.topic, 76, 23).outcome, c.outcome) << c.topic;
  }
}

}  // namespace
}  // namespace screen
