#include <gtest/gtest.h>

#include <string>

#include "shell/values.h"

namespace quendaro {
namespace {

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST(TrimRight, DropsTrailingBlanksOnly) {
  EXPECT_EQ(TRIM_RIGHT("  AB C  "), "  AB C");
  EXPECT_EQ(TRIM_RIGHT("     "), "");
  EXPECT_EQ(TRIM_RIGHT(""), "");
  EXPECT_EQ(TRIM_RIGHT("SEPTEMBER"), "SEPTEMBER");
}

TEST(Centred, Cases) {
  struct Case {
    std::string text;
    int width;
    std::string expected;
  };
  const Case kCases[] = {
      {"REBUILDING KEY FILES", 80, Blanks(30) + "REBUILDING KEY FILES" + Blanks(30)},
      // The calendar's marker lines, centred in their own width of 10.
      {"3 AM APPT ", -1, " 3 AM APPT"},
      {"12 PM APPT", -1, "12 PM APPT"},
      {"   AB", -1, "  AB "},      // own width 5: leading blanks do not count
      {"AB", 5, "  AB "},          // (5 - 2 + 1) / 2 = 2 blanks before
      {"ABC", 6, "  ABC "},        // (6 - 3 + 1) / 2 = 2 blanks before
      {"A  B", 8, "  A  B  "},     // inner blanks are part of the words
      {"ABCDEFGH", 4, "ABCD"},     // cut to the width first
      {"   ", -1, "   "},
      {"", 3, "   "},
      {"X", 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("'" + c.text + "' width " + std::to_string(c.width));
    EXPECT_EQ(CENTRED(c.text, c.width), c.expected);
  }
}

TEST(Centred, WidthAbove255CountsAs255) {
  EXPECT_EQ(CENTRED("X", 300).size(), 255u);
  EXPECT_EQ(CENTRED(std::string(300, 'x')).size(), 255u);
  EXPECT_EQ(CENTRED("X", 300), Blanks(127) + "X" + Blanks(127));
}

TEST(Slice, Cases) {
  struct Case {
    std::string text;
    int start;
    int length;
    std::string expected;
  };
  const Case kCases[] = {
      {"ABCDE", 1, kNoLength, "A"},    // length defaults to 1
      {"ABCDE", 3, kNoLength, "C"},
      {"ABCDE", 2, 3, "BCD"},
      {"ABCDE", 4, 5, "DE   "},        // a stated length pads
      {"ABCDE", 4, 300, "DE"},         // but not above 255
      {"ABCDE", 4, 0, ""},
      {"ABCDE", 4, -1, ""},            // a stated length below 1 counts as 0
      {"ABCDE", -1, kNoLength, "E"},   // -1 is the last character
      {"ABCDE", -2, 2, "DE"},
      {"ABCDE", -3, 5, "CDE  "},
      {"ABCDE", -9, 2, "AB"},          // before the first begins at the first
      {"ABCDE", 0, 3, ""},             // start 0: empty, unpadded
      {"", 1, 3, ""},                  // empty text: empty, unpadded
      {"ABCDE", 6, 2, ""},             // after the last: empty, unpadded
      {"ABCDE", 5, kNoLength, "E"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("'" + c.text + "' " + std::to_string(c.start) + "," + std::to_string(c.length));
    EXPECT_EQ(SLICE(c.text, c.start, c.length), c.expected);
  }
  EXPECT_EQ(SLICE("ABC"), "A");
}

}  // namespace
}  // namespace quendaro
