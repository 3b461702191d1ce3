#include "tools/files/set/day_spans.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace tools {
namespace {

using ::testing::ElementsAreArray;

// Lines given as slot -> text; every other line blank.
std::vector<Span> SpansOfLines(const std::map<int, std::string>& filled) {
  std::array<std::string, storage::kSlotsPerDay> stored;
  stored.fill(std::string(storage::kLineLength, ' '));
  for (const auto& [slot, text] : filled) {
    stored[slot - 1] = text + std::string(storage::kLineLength - text.size(), ' ');
  }
  DayLines lines;
  for (int i = 0; i < storage::kSlotsPerDay; ++i) lines[i] = stored[i];
  return SpansOf(lines);
}

struct SpanCase {
  const char* name;
  std::map<int, std::string> lines;
  std::vector<Span> spans;
};

TEST(DaySpansTest, MergesNeighbouringHalfHoursOfTheSameText) {
  const SpanCase cases[] = {
      {"an empty day has no spans", {}, {}},
      {"one line", {{19, "Dentist"}}, {{19, 1, "Dentist"}}},
      {"three equal lines are one span",
       {{19, "Dentist"}, {20, "Dentist"}, {21, "Dentist"}},
       {{19, 3, "Dentist"}}},
      {"a blank between equal lines makes two spans",
       {{19, "Dentist"}, {21, "Dentist"}},
       {{19, 1, "Dentist"}, {21, 1, "Dentist"}}},
      {"a different text starts a new span",
       {{19, "Dentist"}, {20, "Lunch"}, {21, "Lunch"}},
       {{19, 1, "Dentist"}, {20, 2, "Lunch"}}},
      {"case counts", {{1, "tea"}, {2, "Tea"}}, {{1, 1, "tea"}, {2, 1, "Tea"}}},
      {"leading blanks count, trailing blanks do not",
       {{1, " tea"}, {2, "tea"}, {3, "tea  "}},
       {{1, 1, " tea"}, {2, 2, "tea"}}},
      {"the whole day", [] {
         std::map<int, std::string> all;
         for (int slot = 1; slot <= 48; ++slot) all[slot] = "Conference";
         return all;
       }(),
       {{1, 48, "Conference"}}},
      {"the last half hour alone", {{48, "Midnight"}}, {{48, 1, "Midnight"}}},
  };
  for (const SpanCase& c : cases) {
    EXPECT_THAT(SpansOfLines(c.lines), ElementsAreArray(c.spans)) << c.name;
  }
}

}  // namespace
}  // namespace tools
