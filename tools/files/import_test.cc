// import: malformed input changes nothing; what does not fit is reported
// with its line; times land on the right half hour; saves go through the
// day sheet's operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>

#include "tools/files/commands.h"
#include "tools/files/import/ics_outline.h"
#include "tools/files/set/files_testing.h"

namespace tools {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::ScratchDirectory;

// The clock is fixed, so that no result depends on the time of the run.
int Import(const std::string& dir, const std::string& path, Output* output, bool dry_run = false) {
  platform::PosixFileServices files;
  platform::FixedClock clock(testing::TestMoment());
  return RunImport(files, dir, clock, path, dry_run, output);
}

// An iCalendar text from lines joined with CRLF.
std::string Ics(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// `start` follows DTSTART directly and so brings its own ':' or ';'; `more` is whole lines, each
// ended by CRLF. The last line has no CRLF because Calendar adds it. The events made here all
// carry the same UID.
std::string Event(const std::string& start, const std::string& summary,
                  const std::string& more = "") {
  return "BEGIN:VEVENT\r\nUID:x\r\nDTSTART" + start + "\r\nSUMMARY:" + summary + "\r\n" + more +
         "END:VEVENT";
}

std::string Calendar(std::initializer_list<std::string> events) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:test\r\n";
  for (const std::string& e : events) text += e + "\r\n";
  return text + "END:VCALENDAR\r\n";
}

TEST(Import, RefusesMalformedInputWithItsLineAndChangesNothing) {
  struct Case {
    const char* name;
    const char* file;
    std::string text;
    const char* error;  // "LINE: error: ..."
  };
  std::string nested = "BEGIN:VCALENDAR\r\n";
  for (int i = 0; i < 5; ++i) nested += "BEGIN:X" + std::to_string(i) + "\r\n";
  // Twenty brackets, none closed: the tenth is at depth 9, past the limit of 8, so the parser
  // stops there and never gets to complain about the end of the text.
  std::string deep_json;
  for (int i = 0; i < 20; ++i) deep_json += "[";
  // In the overlong form, C0 AF would spell '/' (2F) in two bytes where UTF-8 allows only one. The
  // trailing comma fails because the JSON parser wants a value after it and meets ']'. An empty
  // file has no line to name, hence 0.
  const Case cases[] = {
      {"no colon", "a.ics",
       Ics({"BEGIN:VCALENDAR", "VERSION:2.0", "this line has none", "END:VCALENDAR"}),
       "3: error: the line has no ':' before its value"},
      {"not UTF-8", "a.ics", Calendar({Event(":20250101T100000", "caf\xE9")}),
       "7: error: the line is not UTF-8 text"},
      {"overlong form", "a.ics", Calendar({Event(":20250101T100000", "\xC0\xAF")}),
       "7: error: the line is not UTF-8 text"},
      {"control character", "a.ics", Calendar({Event(":20250101T100000", "a\x01z")}),
       "7: error: the line holds a control character"},
      {"wrong END", "a.ics", Ics({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "END:VTODO", "END:VCALENDAR"}),
       "3: error: END:VTODO where BEGIN:VEVENT of line 2 is still open"},
      {"never ended", "a.ics", Ics({"BEGIN:VCALENDAR", "VERSION:2.0"}),
       "1: error: BEGIN:VCALENDAR is never ended"},
      {"outside a calendar", "a.ics", Ics({"SUMMARY:x", "BEGIN:VCALENDAR", "END:VCALENDAR"}),
       "1: error: SUMMARY outside a VCALENDAR"},
      {"nested too deep", "a.ics", nested, "6: error: components nested more than 4 deep"},
      {"no such day", "a.ics", Calendar({Event(":20250230T100000", "x")}),
       "4: error: DTSTART is not a valid date or date-time: '20250230T100000'"},
      {"no such date", "a.ics", Calendar({Event(";VALUE=DATE:20250431", "x")}),
       "4: error: DTSTART is not a valid date: '20250431'"},
      {"quote not closed", "a.ics", Calendar({Event(";TZID=\"Europe/Berlin:20250101T100000", "x")}),
       "6: error: a quoted parameter value of DTSTART is not closed"},
      {"continuation first", "a.ics", Ics({" folded", "BEGIN:VCALENDAR", "END:VCALENDAR"}),
       "1: error: a continuation line with no line before it"},
      {"overlong line", "a.ics",
       Calendar({Event(":20250101T100000", std::string(kIcsMaxLineLength + 1, 'x'))}),
       "7: error: the content line is longer than 1048576 octets"},
      {"unparsable rule", "a.ics",
       Calendar({Event(":20250101T100000", "x", "RRULE:FREQ=OFTEN\r\n")}),
       "4: error: the event cannot be read: Can't parse as RECUR value in RRULE property"},
      {"empty", "a.ics", "", "0: error: the file holds no VCALENDAR"},
      {"JSON trailing comma", "a.json", "[\n {\"date\": \"1990-01-01\",\n  \"lines\": [\"a\",]}]",
       "3: error: unexpected character ']'"},
      {"JSON not days", "a.json", "{\"date\": 1}",
       "1: error: the JSON text is not an array of days"},
      {"JSON too deep", "a.json", deep_json, "1: error: values nested more than 8 deep"},
      {"JSON bad escape", "a.json", "[{\"date\": \"1990-01-01\", \"remark\": \"\\q\"}]",
       "1: error: an unknown escape '\\q'"},
  };
  ScratchDirectory dir;
  testing::PutSample(dir.path());
  // Taken once before the cases and compared once after them, so a write by any single case shows
  // at the end.
  const FileSetImage before = testing::ReadSet(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteText(dir / c.file, c.text);
    Output output;
    EXPECT_EQ(Import(dir.path(), dir / c.file, &output), kExitError);
    EXPECT_THAT(output.err, HasSubstr(dir / c.file + ":" + c.error));
    EXPECT_THAT(output.err, HasSubstr("nothing changed"));
    EXPECT_EQ(output.out, "");
  }
  const FileSetImage after = testing::ReadSet(dir.path());
  EXPECT_EQ(after.data.bytes, before.data.bytes);
  EXPECT_EQ(after.memo.bytes, before.memo.bytes);
  EXPECT_EQ(after.key.bytes, before.key.bytes);
}

// A JSON export is read whole, and refused past its limit before it is
// read; an iCalendar file of that size is read a piece at a time, and
// judged by what it holds (here a line of zeros without end).
TEST(Import, RefusesAJsonFileLargerThanItsLimitAndReadsAnyIcsFile) {
  ScratchDirectory dir;
  for (const std::string name : {"huge.json", "huge.ics"}) {
    SCOPED_TRACE(name);
    testing::WriteText(dir / name, "");
    std::filesystem::resize_file(dir / name, kIcsMaxFileSize + 1);
    Output output;
    EXPECT_EQ(Import(dir.path(), dir / name, &output), kExitError);
    if (name == "huge.json") {
      EXPECT_THAT(output.err, HasSubstr("is larger than 32 MiB; nothing changed"));
    } else {
      EXPECT_THAT(output.err, HasSubstr(dir / name + ":1: error: the content line is longer"));
      EXPECT_THAT(output.err, Not(HasSubstr("larger than")));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / kDataName));
  }
}

// Unlike malformed input, an event that does not fit costs only itself: the import ends with
// kExitProblems, yet the other events are saved.
TEST(Import, ReportsWhatDoesNotFitIntoAFilledSetAndImportsTheRest) {
  ScratchDirectory dir;
  testing::PutSample(dir.path());  // 1 January 1990 has a line at 00:00 and a full remark
  // The trailing numbers are the lines each event takes up: five for a plain one, six with an
  // extra line, three for the one written out by hand.
  const std::string text = Calendar({
      Event(":19900101T000000", "Breakfast"),                                          // 4-8
      Event(";VALUE=DATE:19900101", "More remark"),                                    // 9-13
      Event(";TZID=Mars/Olympus:19900504T090000", "On Mars"),                          // 14-18
      Event(":19900105T090000", "Called off", "STATUS:CANCELLED\r\n"),                 // 19-24
      "BEGIN:VEVENT\r\nSUMMARY:When?\r\nEND:VEVENT",                                   // 25-27
      Event(":19900507T090000", "Mondays", "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=3\r\n"),  // 28-33
  });
  testing::WriteText(dir / "in.ics", text);
  Output output;
  EXPECT_EQ(Import(dir.path(), dir / "in.ics", &output), kExitProblems);
  const std::string p = dir / "in.ics:";
  // The whole of `err` is compared, so the order by line counts as well as the wording, and the
  // weekly event, which fits, must not appear.
  EXPECT_EQ(output.err,
            p +
                "4: 1990-01-01 00:00 holds \"Midnight; tea, \\o\"; \"Breakfast\" is left out "
                "there (--replace takes the new text, --keep the old)\n" +
                p +
                "9: the remark of 1990-01-01 has room for 0 more characters; the rest, "
                "\"More remark\", is left out\n" +
                p +
                "14: the time zone 'Mars/Olympus' is neither in the file nor in this "
                "system's zone database; its times are taken as local times\n" +
                p + "19: a cancelled event; left out\n" + p +
                "25: an event without DTSTART; left out\n");
  EXPECT_THAT(output.out, HasSubstr("add 1990-05-04: 09:00 \"On Mars\"\n"));
  // The four days are 4 May and the three Mondays; 1 January gains nothing and so is not
  // rewritten. The two left out are the cancelled event and the one without DTSTART.
  EXPECT_THAT(output.out, HasSubstr("4 days added, 0 rewritten; left out or changed to fit: "
                                    "2 left out, 1 kept the set's text in a clash, 1 text cut, "
                                    "1 zone taken as local\n"));
  // 7 May 1990 is a Monday, so COUNT=3 gives the 7th, 14th and 21st. Half hours are counted from
  // 00:00, which puts 09:00 at index 18.
  for (int day : {7, 14, 21}) {
    const std::optional<Day> monday =
        testing::LookUp(dir.path(), quendaro::DAYNUM_OF(5, day, 1990));
    ASSERT_TRUE(monday) << day;
    EXPECT_EQ(monday->lines[18], testing::Line("Mondays"));
  }
  EXPECT_EQ(testing::LookUp(dir.path(), testing::kFirstDay)->lines[0],
            testing::Line("Midnight; tea, \\o"));
}

// An index is twice the hour, plus one for the second half. In July New York is four hours behind
// UTC and Berlin two ahead, so 09:30 there is 13:30 UTC and 15:30 in Berlin: 2 * 15 + 1 = 31. A
// time without a zone is not shifted.
TEST(Import, PutsTimesFromOtherZonesIntoLocalHalfHours) {
  const testing::LocalZone zone("Europe/Berlin");
  ScratchDirectory dir;
  testing::WriteText(dir / "in.ics",
                     Calendar({Event(":20250304T090000Z", "From UTC"),
                               Event(";TZID=America/New_York:20250701T093000", "From New York"),
                               Event(":20250701T093000", "Floating")}));
  Output output;
  EXPECT_EQ(Import(dir.path(), dir / "in.ics", &output), kExitOk) << output.err;
  const std::optional<Day> march = testing::LookUp(dir.path(), quendaro::DAYNUM_OF(3, 4, 2025));
  ASSERT_TRUE(march);
  EXPECT_EQ(march->lines[20], testing::Line("From UTC"));  // 10:00 CET
  const std::optional<Day> july = testing::LookUp(dir.path(), quendaro::DAYNUM_OF(7, 1, 2025));
  ASSERT_TRUE(july);
  EXPECT_EQ(july->lines[31], testing::Line("From New York"));  // 15:30 CEST
  EXPECT_EQ(july->lines[19], testing::Line("Floating"));       // 09:30 as written
  // Noon is index 24, so index 19 counts for the morning and 31 for the afternoon.
  EXPECT_EQ(july->am, 1);
  EXPECT_EQ(july->pm, 1);
}

// One file is imported three times: dry, for real, and again over its own result. It names a day
// that has a record and one that has none, so both ways of saving are run.
TEST(Import, RewritesFoundDaysAndAddsTheOthersAsTheDaySheetDoes) {
  ScratchDirectory dir;
  testing::PutSample(dir.path());
  const auto size = std::filesystem::file_size(dir / kDataName);
  testing::WriteText(
      dir / "in.ics",
      Calendar({Event(":19900102T100000", "Dentist", "DESCRIPTION:Bring the card\\, please\r\n"),
                Event(";VALUE=DATE:19900601", "Holiday")}));
  Output dry;
  EXPECT_EQ(Import(dir.path(), dir / "in.ics", &dry, /*dry_run=*/true), kExitOk);
  EXPECT_EQ(dry.out,
            "would rewrite 1990-01-02: 10:00 \"Dentist\", remark \"Bring the card, please\"\n"
            "would add 1990-06-01: remark \"Holiday\"\n"
            "dry run: 1 days would be added, 1 rewritten; nothing left out; nothing written\n");
  // The dry run told its plan and must not have acted on it.
  EXPECT_EQ(std::filesystem::file_size(dir / kDataName), size);
  EXPECT_FALSE(testing::LookUp(dir.path(), quendaro::DAYNUM_OF(6, 1, 1990)));

  Output done;
  EXPECT_EQ(Import(dir.path(), dir / "in.ics", &done), kExitOk);
  EXPECT_THAT(done.out, HasSubstr("1 days added, 1 rewritten"));
  // Only the added day makes the file grow; the rewritten one takes no new room.
  EXPECT_EQ(std::filesystem::file_size(dir / kDataName), size + 827);  // one slot more
  const std::optional<Day> day = testing::LookUp(dir.path(), testing::kFirstDay + 1);
  ASSERT_TRUE(day);
  EXPECT_EQ(day->lines[1], testing::Line("Day 1"));
  EXPECT_EQ(day->lines[20], testing::Line("Dentist"));
  // The new piece follows the old remark after one blank, and the comma has lost the backslash
  // that iCalendar puts before it.
  EXPECT_EQ(day->remark, testing::RemarkOf("Ten chars! Bring the card, please"));
  // The line at 00:30 stays and the one at 10:00 joins it, so the morning count comes to 2.
  EXPECT_EQ(day->am, 2);
  Output checked;
  platform::PosixFileServices files;
  EXPECT_EQ(RunCheck(files, dir.path(), &checked), kExitOk) << checked.out;

  // What is there already is not brought in twice.
  Output again;
  EXPECT_EQ(Import(dir.path(), dir / "in.ics", &again), kExitOk);
  EXPECT_EQ(again.out, "0 days added, 0 rewritten; nothing left out\n");
}

TEST(Import, LeavesADamagedSetAndAHeldSetAlone) {
  ScratchDirectory dir;
  testing::PutSample(dir.path());
  testing::WriteText(dir / "in.ics", Calendar({Event(":19900602T100000", "Dentist")}));
  {
    testing::OpenCalendar calendar(dir.path());
    ASSERT_EQ(calendar.file().ErrorCode(), 0);
    Output held;
    EXPECT_EQ(Import(dir.path(), dir / "in.ics", &held), kExitHeld);
    // The holder named: this very test program holds the set.
    EXPECT_THAT(held.err, HasSubstr("(process " + std::to_string(::getpid()) +
                                    ") has this set open for writing; close it and run again"));
  }
  FileSetImage set = testing::ReadSet(dir.path());
  set.data.bytes[2] = 0;
  testing::WriteSet(dir.path(), set);
  Output damaged;
  EXPECT_EQ(Import(dir.path(), dir / "in.ics", &damaged), kExitError);
  EXPECT_THAT(damaged.err, HasSubstr("the file set has 1 problem ("));
  EXPECT_EQ(testing::ReadSet(dir.path()).data.bytes, set.data.bytes);
}

// The empty first text brings nothing in but still holds the place of 00:00, so "One" lands at
// 00:30.
TEST(Import, MakesAFileSetWhereThereIsNone) {
  ScratchDirectory dir;
  testing::WriteText(dir / "in.json",
                     "[{\"date\": \"2024-02-29\", \"lines\": [\"\", \"One\"], "
                     "\"remark\": \"Leap \\u00e9\\ud83d\\ude00\"}]");
  Output output;
  // The day is saved all the same; the replaced character alone accounts for kExitProblems.
  EXPECT_EQ(Import(dir.path(), dir / "in.json", &output), kExitProblems);
  EXPECT_THAT(output.err, HasSubstr("in.json:1: characters that code page 437 lacks"));
  const std::optional<Day> day = testing::LookUp(dir.path(), quendaro::DAYNUM_OF(2, 29, 2024));
  ASSERT_TRUE(day);
  EXPECT_EQ(day->lines[1], testing::Line("One"));
  // The e with acute is 82 hex in code page 437. The surrogate pair is a single character, so it
  // turns into one '?' and not two.
  EXPECT_EQ(day->remark, testing::RemarkOf("Leap \x82?"));
  EXPECT_EQ(day->am, 1);
}

}  // namespace
}  // namespace tools
