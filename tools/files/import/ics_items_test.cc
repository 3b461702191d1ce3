// The limits of recurrence expansion: a series stops at its own limit and
// an import at its total, each said once; the events themselves always come.
#include "tools/files/import/ics_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "shell/values.h"
#include "tools/files/import/ics_outline.h"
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

// A calendar large enough to be read on several cores, with an error, a
// zone of the file, the system's zones, properties not kept and overrides
// of an occurrence spread over it, comes out as one core reads it.
TEST(IcsItems, SeveralCoresReadWhatOneCoreReads) {
  std::string events =
      "BEGIN:VTIMEZONE\r\nTZID:Office\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  for (int i = 0; i < 5000; ++i) {
    const std::string day = std::to_string(19000101 + (i % 28));
    const std::string zone = i % 3 == 0   ? ";TZID=Office"
                             : i % 3 == 1 ? ";TZID=America/New_York"
                                          : "";
    events += "BEGIN:VEVENT\r\nUID:e" + std::to_string(i % 4000) + "\r\n" +
              (i >= 4000 ? "RECURRENCE-ID:" + day + "T090000\r\n" : "") + "DTSTART" + zone +
              ":" + day + "T" + (i % 2 ? "0915" : "1000") + "00\r\nDURATION:PT" +
              std::to_string(30 + i % 90) + "M\r\nSUMMARY:E" + std::to_string(i) + "\r\n" +
              (i % 7 == 0 ? "URL:x\r\n" : "") + (i % 11 == 0 ? "LOCATION:Room\r\n" : "") +
              "END:VEVENT\r\n";
  }
  auto same = [](const ImportInput& one, const ImportInput& many) {
    ASSERT_EQ(one.items.size(), many.items.size());
    for (std::size_t i = 0; i < one.items.size(); ++i) {
      const ImportItem &a = one.items[i], &b = many.items[i];
      EXPECT_EQ(std::tie(a.line, a.date, a.slot, a.text, a.slot_count, a.event),
                std::tie(b.line, b.date, b.slot, b.text, b.slot_count, b.event));
    }
    ASSERT_EQ(one.reports.size(), many.reports.size());
    for (std::size_t i = 0; i < one.reports.size(); ++i) {
      EXPECT_EQ(one.reports[i].line, many.reports[i].line);
      EXPECT_EQ(one.reports[i].what, many.reports[i].what);
    }
    ASSERT_EQ(one.errors.size(), many.errors.size());
    for (std::size_t i = 0; i < one.errors.size(); ++i) {
      EXPECT_EQ(one.errors[i].line, many.errors[i].line);
    }
  };
  const ImportInput one = ReadIcsItems(Calendar(events), "", 1);
  EXPECT_TRUE(one.errors.empty());
  EXPECT_GT(one.items.size(), 5000u);
  same(one, ReadIcsItems(Calendar(events), "", 4));
  // Two bad events: the first in file order is the one reported.
  std::string bad = events;
  for (const char* at : {"SUMMARY:E3000\r\n", "SUMMARY:E1000\r\n"}) {
    bad.insert(bad.find(at), "EXDATE:20000230T100000\r\n");
  }
  const ImportInput bad_one = ReadIcsItems(Calendar(bad), "", 1);
  ASSERT_EQ(bad_one.errors.size(), 1u);
  EXPECT_EQ(bad_one.errors[0].what, "an EXDATE is not a valid date or date-time");
  const std::string text = Calendar(bad);
  const auto line_of = [&text](const std::string& what) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + text.find(what), '\n'));
  };
  EXPECT_LT(bad_one.errors[0].line, line_of("SUMMARY:E1000"));  // the BEGIN of event E1000
  EXPECT_GT(bad_one.errors[0].line, line_of("SUMMARY:E999\r"));
  same(bad_one, ReadIcsItems(Calendar(bad), "", 4));
}

// The file is read in pieces of about a MiB, twice: a time zone after the
// events that use it, overrides before their series, a second series of the
// same UID and an override whose series is missing, all in a file of
// several pieces, read as the same file in the order a writer would use.
TEST(IcsItems, AFileReadInPiecesReadsAsTheSameFileInOrder) {
  const std::string zone =
      "BEGIN:VTIMEZONE\r\nTZID:Office\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  const std::string master =
      "BEGIN:VEVENT\r\nUID:weekly\r\nDTSTART;TZID=Office:18500103T090000\r\n"
      "DURATION:PT1H\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\n";
  const std::string twin =
      "BEGIN:VEVENT\r\nUID:weekly\r\nDTSTART:18600103T090000\r\nSUMMARY:Twin\r\n"
      "END:VEVENT\r\n";
  const std::string moved =
      "BEGIN:VEVENT\r\nUID:weekly\r\nRECURRENCE-ID;TZID=Office:18500110T090000\r\n"
      "DTSTART;TZID=Office:18500111T140000\r\nDURATION:PT1H\r\nSUMMARY:Moved\r\n"
      "END:VEVENT\r\n";
  const std::string cancelled =
      "BEGIN:VEVENT\r\nUID:weekly\r\nRECURRENCE-ID;TZID=Office:18500117T090000\r\n"
      "DTSTART;TZID=Office:18500117T090000\r\nSTATUS:CANCELLED\r\nSUMMARY:Off\r\n"
      "END:VEVENT\r\n";
  const std::string orphan =
      "BEGIN:VEVENT\r\nUID:gone\r\nRECURRENCE-ID:19000101T090000\r\n"
      "DTSTART:19000102T090000\r\nSUMMARY:Orphan\r\nEND:VEVENT\r\n";
  std::string filler;  // enough events for several pieces; one folded line crosses each
  for (int i = 0; i < 24000; ++i) {
    filler += "BEGIN:VEVENT\r\nUID:f" + std::to_string(i) + "\r\nDTSTART:1950" +
              std::to_string(1001 + i % 28) + "T1" + std::to_string(i % 10) +
              "0000\r\nSUMMARY:F\r\n " + std::to_string(i) + "\r\nEND:VEVENT\r\n";
  }
  const std::string ordered =
      Calendar(zone + master + moved + cancelled + filler + twin + orphan);
  const std::string shuffled =
      Calendar(moved + orphan + master + filler + cancelled + twin + zone);
  ASSERT_GT(shuffled.size(), std::size_t{3} << 19);  // pieces of 1 MiB
  const ImportInput a = ReadIcsItems(ordered, "", 1);
  const ImportInput b = ReadIcsItems(shuffled, "", 1);
  ASSERT_TRUE(a.errors.empty());
  ASSERT_TRUE(b.errors.empty());
  ASSERT_EQ(a.items.size(), b.items.size());
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    const ImportItem &x = a.items[i], &y = b.items[i];
    EXPECT_EQ(std::tie(x.date, x.slot, x.text, x.slot_count, x.event),
              std::tie(y.date, y.slot, y.text, y.slot_count, y.event));
    if (x.text.size() > 1 && x.text[0] != 'F') texts.push_back(x.text);
  }
  EXPECT_EQ(a.items[5 + 23999].text, "F23999");  // its fold joined
  // Weekly on six Thursdays but the moved and the cancelled one, the moved
  // one on its own day, the twin without the overrides, then the orphan.
  const std::vector<std::string> expected = {"Weekly", "Weekly", "Weekly", "Weekly",
                                             "Moved",  "Twin",   "Orphan"};
  EXPECT_EQ(texts, expected);
  ASSERT_EQ(a.reports.size(), b.reports.size());
  for (std::size_t i = 0; i < a.reports.size(); ++i) {
    EXPECT_EQ(a.reports[i].kind, b.reports[i].kind);
  }
}

// A file in the order most writers use is read once, its events with the
// checks (on several cores until a series comes, then on one): the same
// items, reports and errors as the two readings give, which a time zone at
// its end calls for. A fault of the file itself still comes before an
// event's.
TEST(IcsItems, AFileInWritersOrderReadOnceReadsAsTwice) {
  const std::string zone =
      "BEGIN:VTIMEZONE\r\nTZID:Office\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  std::string events = zone + "BEGIN:VTODO\r\nSUMMARY:Chore\r\nEND:VTODO\r\n";
  for (int i = 0; i < 12000; ++i) {
    const std::string day = std::to_string(19000101 + (i % 28));
    events += "BEGIN:VEVENT\r\nUID:e" + std::to_string(i) + "\r\nDTSTART" +
              (i % 3 == 0 ? ";TZID=Office" : i % 3 == 1 ? ";TZID=Nowhere/Else" : "") + ":" + day +
              "T" + (i % 2 ? "0915" : "1000") + "00\r\nSUMMARY:E" + std::to_string(i) + "\r\n" +
              (i == 10000 ? "RRULE:FREQ=DAILY;COUNT=40\r\n" : "") +
              (i % 7 == 0 ? "URL:x\r\n" : "") + "END:VEVENT\r\n";
  }
  const std::string trailing_zone =
      "BEGIN:VTIMEZONE\r\nTZID:Unused\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  auto second_calendar = [&zone](const std::string& end) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:y\r\n" + zone +
           "BEGIN:VEVENT\r\nUID:z\r\nDTSTART;TZID=Office:19010101T120000\r\nSUMMARY:Z\r\n"
           "END:VEVENT\r\n" +
           end + "END:VCALENDAR\r\n";
  };
  auto same = [](const ImportInput& once, const ImportInput& twice) {
    ASSERT_EQ(once.items.size(), twice.items.size());
    for (std::size_t i = 0; i < once.items.size(); ++i) {
      const ImportItem &a = once.items[i], &b = twice.items[i];
      ASSERT_EQ(std::tie(a.line, a.date, a.slot, a.text, a.slot_count, a.event),
                std::tie(b.line, b.date, b.slot, b.text, b.slot_count, b.event))
          << i;
    }
    ASSERT_EQ(once.reports.size(), twice.reports.size());
    for (std::size_t i = 0; i < once.reports.size(); ++i) {
      EXPECT_EQ(std::tie(once.reports[i].line, once.reports[i].what),
                std::tie(twice.reports[i].line, twice.reports[i].what));
    }
    ASSERT_EQ(once.errors.size(), twice.errors.size());
    for (std::size_t i = 0; i < once.errors.size(); ++i) {
      EXPECT_EQ(std::tie(once.errors[i].line, once.errors[i].what),
                std::tie(twice.errors[i].line, twice.errors[i].what));
    }
  };
  // The trailing zone comes after the last event, so the lines agree.
  const ImportInput once = ReadIcsItems(Calendar(events) + second_calendar(""), "", 4);
  ASSERT_TRUE(once.errors.empty());
  EXPECT_EQ(once.items.size(), 12000u + 39u + 1u);
  same(once, ReadIcsItems(Calendar(events) + second_calendar(trailing_zone), "", 4));
  same(once, ReadIcsItems(Calendar(events) + second_calendar(""), "", 1));

  std::string bad = events;
  bad.insert(bad.find("SUMMARY:E9000\r\n"), "EXDATE:20000230T100000\r\n");
  const ImportInput bad_once = ReadIcsItems(Calendar(bad), "", 4);
  ASSERT_EQ(bad_once.errors.size(), 1u);
  EXPECT_EQ(bad_once.errors[0].what, "an EXDATE is not a valid date or date-time");
  EXPECT_TRUE(bad_once.items.empty());
  same(bad_once, ReadIcsItems(Calendar(bad + trailing_zone), "", 4));
  // A line the check refuses, after the event that cannot be read.
  const ImportInput worse = ReadIcsItems(Calendar(bad + "BEGIN:VEVENT\r\nno colon\r\n"
                                                        "END:VEVENT\r\n"),
                                         "", 4);
  ASSERT_EQ(worse.errors.size(), 1u);
  EXPECT_EQ(worse.errors[0].what, "the line has no ':' before its value");
}

// An event is held whole while it is read: one larger than its bound is
// refused at its BEGIN, however the file goes on, and nothing is read.
TEST(IcsItems, RefusesAnEventLargerThanItsBound) {
  std::string junk = "BEGIN:VEVENT\r\nDTSTART:20000101T100000\r\nSUMMARY:Big\r\n";
  const std::string line = "X-JUNK:" + std::string(1000, 'j') + "\r\n";
  while (junk.size() <= kIcsMaxComponentSize) junk += line;
  junk += "END:VEVENT\r\n";
  const ImportInput input =
      ReadIcsItems(Calendar(Series(1, "") + junk + Series(2, "")), "");
  ASSERT_EQ(input.errors.size(), 1u);
  EXPECT_EQ(input.errors[0].line, 9);  // after a calendar head of 3 lines and an event of 5
  EXPECT_EQ(input.errors[0].what, "BEGIN:VEVENT starts a component larger than 8 MiB");
  EXPECT_TRUE(input.items.empty());
}

}  // namespace
}  // namespace tools
