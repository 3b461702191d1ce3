// The limits of recurrence expansion: a series stops at its own limit and
// an import at its total, each said once; the events themselves always come.
#include "tools/files/import/ics_items.h"

#include <gtest/gtest.h>

#include "shell/values.h"
#include "tools/files/import/ics_reader.h"

namespace tools {
namespace {

std::string Series(int number, const std::string& rule) {
  return "BEGIN:VEVENT\r\nUID:s" + std::to_string(number) + "\r\nDTSTART:20000101T" +
         (number % 2 ? "10" : "11") + "0000\r\n" + rule + "SUMMARY:S" + std::to_string(number) +
         "\r\nEND:VEVENT\r\n";
}

std::string Calendar(const std::string& events) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n" + events + "END:VCALENDAR\r\n";
}

int Count(const ImportInput& input, Outcome kind) {
  int n = 0;
  for (const ImportReport& r : input.reports) n += r.kind == kind;
  return n;
}

TEST(IcsItems, AnEndlessSeriesStopsAtItsLimitAndSaysSoOnce) {
  const ImportInput input = ReadIcsItems(Calendar(Series(1, "RRULE:FREQ=DAILY\r\n")), "");
  ASSERT_TRUE(input.errors.empty());
  EXPECT_EQ(input.items.size(), static_cast<std::size_t>(kMaxOccurrences));
  ASSERT_EQ(input.reports.size(), 1u);
  EXPECT_EQ(input.reports[0].kind, Outcome::kRecurrenceCut);
  EXPECT_EQ(input.reports[0].line, 4);
  EXPECT_EQ(input.items.back().date, quendaro::DAYNUM_OF(1, 1, 2000) + kMaxOccurrences - 1);
}

TEST(IcsItems, AnImportStopsExpandingAtItsTotalButTakesEveryEvent) {
  std::string events;
  const int series = static_cast<int>(kMaxImportOccurrences / (kMaxOccurrences - 1)) + 2;
  for (int i = 0; i < series; ++i) events += Series(i, "RRULE:FREQ=DAILY\r\n");
  events += Series(series, "");  // a single event after the total is reached
  const ImportInput input = ReadIcsItems(Calendar(events), "");
  ASSERT_TRUE(input.errors.empty());
  // Each series brings its own first occurrence, and the total the rest.
  EXPECT_EQ(input.items.size(), static_cast<std::size_t>(kMaxImportOccurrences + series + 1));
  EXPECT_EQ(Count(input, Outcome::kRecurrenceCut), series);
  EXPECT_EQ(input.items.back().text, "S" + std::to_string(series));
}

TEST(IcsItems, RefusesOccurrencesThatAreNoDates) {
  for (const char* rule : {"EXDATE:20000230T100000\r\n", "RDATE:20001301T100000\r\n"}) {
    SCOPED_TRACE(rule);
    const ImportInput input = ReadIcsItems(Calendar(Series(1, rule)), "");
    ASSERT_EQ(input.errors.size(), 1u);
    EXPECT_EQ(input.errors[0].line, 4);
    EXPECT_TRUE(input.items.empty());
  }
}

}  // namespace
}  // namespace tools
