// The three export formats, and round trips through an empty file set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <algorithm>

#include "storage/data_format.h"
#include "tools/files/commands.h"
#include "tools/files/export_formats.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/files_testing.h"
#include "tools/files/set/text_code.h"

namespace tools {
namespace {

using ::testing::HasSubstr;
using testing::ScratchDirectory;

// An empty path sends the export to standard output, gathered in output.out, and the two zeros ask
// for all dates.
std::string Export(const std::string& dir, Format format, int* status = nullptr) {
  platform::PosixFileServices files;
  Output output;
  const int s = RunExport(files, dir, ExportRequest{format, "", 0, 0}, &output);
  if (status != nullptr) *status = s;
  return output.out;
}

int Import(const std::string& dir, const std::string& path, Output* output, bool dry_run = false) {
  platform::PosixFileServices files;
  // A fixed clock keeps the result of an import from depending on when the test runs.
  platform::FixedClock clock(testing::TestMoment());
  return RunImport(files, dir, clock, path, dry_run, output);
}

TEST(Export, RoundTripsThroughAnEmptySet) {
  struct Case {
    Format format;
    const char* file;
  };
  // These two are the forms that import is asked to take back; the per-event JSON is refused, as a
  // later test shows.
  for (const Case& c : {Case{Format::kIcs, "days.ics"}, Case{Format::kDaysJson, "days.json"}}) {
    SCOPED_TRACE(c.file);
    ScratchDirectory from, to;
    testing::PutSample(from.path());
    int status = -1;
    const std::string first = Export(from.path(), c.format, &status);
    EXPECT_EQ(status, kExitOk);
    testing::WriteText(to / c.file, first);
    Output imported;
    EXPECT_EQ(Import(to.path(), to / c.file, &imported), kExitOk) << imported.err;
    // The target set starts empty, so all 70 days of the sample count as added and none as
    // rewritten.
    EXPECT_THAT(imported.out, HasSubstr("70 days added, 0 rewritten"));
    // The same days again, under UIDs of the other set's own identity.
    std::string again = Export(to.path(), c.format);
    // The second export names its events by the second set's identity, so those digits are swapped
    // back before comparing. The days-json form carries no UIDs and is compared as it is.
    if (c.format == Format::kIcs) {
      // The identity file ends in a newline; the first 16 characters are the digits alone.
      const std::string from_id = testing::ReadText(from / kSetIdentityName).substr(0, 16);
      const std::string to_id = testing::ReadText(to / kSetIdentityName).substr(0, 16);
      // This also guards the loop below: with equal identities each replacement would be found
      // again and the loop would never end.
      ASSERT_NE(from_id, to_id);
      for (std::size_t at = again.find(to_id); at != std::string::npos; at = again.find(to_id)) {
        // Both identities have 16 digits, so the swap leaves the length of every line as it was.
        again.replace(at, to_id.size(), from_id);
      }
    }
    EXPECT_EQ(again, first);
    // The same days give the same bytes, time after time.
    EXPECT_EQ(Export(from.path(), c.format), first);
  }
}

TEST(Export, WritesICalendarLinesAsTheStandardWantsThem) {
  // On the last calendar day both the event to midnight and the all-day remark need an end date
  // past the calendar, which BasicDate supplies as 21000101.
  Day day = BlankDay(quendaro::kLastDaynum);
  day.lines[0] = testing::Line("Tea; cake, \\ok");
  day.lines[47] = testing::Line("Late");
  // "SUMMARY:" and 400 octets make 408, so the line must fold. Octet 75 would end in the middle of
  // a character (8 + 67), so the first piece has to stop at 74.
  day.remark = testing::RemarkOf(std::string(200, '\x82'));  // é, two octets in UTF-8
  day.lines[46] = testing::Line("Late");
  const std::string ics = ExportIcs({day}, "0123456789abcdef");
  EXPECT_THAT(ics, HasSubstr("\r\nUID:20991231T0000-0123456789abcdef@quendaro\r\n"
                             "DTSTAMP:20991231T000000Z\r\n"
                             "DTSTART:20991231T000000\r\nDTEND:20991231T003000\r\n"
                             "SUMMARY:Tea\\; cake\\, \\\\ok\r\n"));
  // Two neighbouring half hours of one text are one event, to midnight.
  EXPECT_THAT(ics, HasSubstr("UID:20991231T2300-0123456789abcdef@quendaro\r\n"
                             "DTSTAMP:20991231T000000Z\r\n"
                             "DTSTART:20991231T230000\r\nDTEND:21000101T000000\r\n"));
  // Slot 48 must not also appear as an event of its own.
  EXPECT_THAT(ics, ::testing::Not(HasSubstr("DTSTART:20991231T233000")));
  EXPECT_THAT(ics, HasSubstr("UID:20991231-remark-0123456789abcdef@quendaro\r\n"
                             "DTSTAMP:20991231T000000Z\r\n"
                             "DTSTART;VALUE=DATE:20991231\r\nDTEND;VALUE=DATE:21000101\r\n"));
  std::string unfolded;
  std::size_t at = 0;
  while (at < ics.size()) {
    const std::size_t end = ics.find("\r\n", at);
    // Stopping here matters: npos + 2 wraps round to 1, and the loop would start over instead of
    // ending.
    ASSERT_NE(end, std::string::npos) << "a line without CRLF";
    const std::string line = ics.substr(at, end - at);
    // The limit counts octets without the CRLF, and the space that opens a continuation is one of
    // them.
    EXPECT_LE(line.size(), 75u) << line;
    EXPECT_TRUE(DecodeUtf8(line)) << "a fold splits a character: " << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // Undoes the folding: a continuation loses its space and joins the line before, while any
    // other line starts after "\n", so the search below can tie a property to the start of its
    // line.
    unfolded += line[0] == ' ' ? line.substr(1) : "\n" + line;
    at = end + 2;
  }
  std::string remark;
  for (int i = 0; i < 200; ++i) remark += "\xC3\xA9";
  // Having END:VEVENT straight after the remark shows that all 200 characters came through and
  // nothing was added.
  EXPECT_THAT(unfolded, HasSubstr("\nDESCRIPTION:" + remark + "\nEND:VEVENT"));
}

// Our writer against libical's reader: every event comes back as written,
// and the calendar meets RFC 5545's rules of which property goes where.
TEST(Export, WritesWhatLibicalReadsBack) {
  Day day = BlankDay(quendaro::kLastDaynum);
  day.lines[0] = testing::Line("Tea; cake, \\ok");
  // The same text as slot 1, so the two must come back as one event from 00:00 to 01:00.
  day.lines[1] = testing::Line("Tea; cake, \\ok");
  day.lines[20] = testing::Line("  Indented");
  day.lines[47] = testing::Line("Late \x82");
  // Long enough to fold, and with a semicolon and a comma to escape, so the reader has to undo
  // both.
  day.remark = testing::RemarkOf(std::string(120, '\x82') + "; line, end");
  const std::string ics = ExportIcs({day}, "0123456789abcdef");
  icalcomponent* calendar = icalparser_parse_string(ics.c_str());
  ASSERT_NE(calendar, nullptr);
  // libical answers 1 when the calendar keeps the standard's rules on which properties a component
  // needs and how often.
  EXPECT_EQ(icalrestriction_check(calendar), 1) << icalcomponent_as_ical_string(calendar);
  std::vector<std::string> events;
  for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
       e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    // libical does not fail on a property it cannot parse but leaves an X-LIC-ERROR in the
    // component, so that has to be looked for.
    EXPECT_EQ(icalcomponent_get_first_property(e, ICAL_XLICERROR_PROPERTY), nullptr);
    // The strings belong to libical, so they are copied here, before the calendar is freed.
    events.push_back(std::string(icalcomponent_get_uid(e)) + " " +
                     icaltime_as_ical_string(icalcomponent_get_dtstart(e)) + " " +
                     icaltime_as_ical_string(icalcomponent_get_dtend(e)) + " " +
                     icalcomponent_get_summary(e));
  }
  icalcomponent_free(calendar);
  std::string e_acute;
  for (int i = 0; i < 120; ++i) e_acute += "\xC3\xA9";
  // Spans come in time order with the remark last. End dates are exclusive, so the remark of
  // 20991231 ends on 21000101.
  const std::vector<std::string> want = {
      "20991231T0000-0123456789abcdef@quendaro 20991231T000000 20991231T010000 Tea; cake, \\ok",
      // libical drops the leading blanks of a value; the import puts them back.
      "20991231T1000-0123456789abcdef@quendaro 20991231T100000 20991231T103000 Indented",
      "20991231T2330-0123456789abcdef@quendaro 20991231T233000 21000101T000000 Late \xC3\xA9",
      "20991231-remark-0123456789abcdef@quendaro 20991231 21000101 " + e_acute + "; line, end",
  };
  EXPECT_EQ(events, want);
}

TEST(Export, QuotesCsvFieldsAndEscapesJsonStrings) {
  Day day = BlankDay(testing::kFirstDay);
  day.lines[0] = testing::Line("a, b");
  day.lines[1] = testing::Line("say \"hi\"");
  day.lines[2] = testing::Line("back\\slash");
  day.remark = testing::RemarkOf("plain");
  // Assigning lines does not touch the counters, and the per-day forms write them as stored, so
  // the 3 expected below is set by hand.
  day.am = 3;
  const std::string csv = ExportCsv({day});
  EXPECT_THAT(csv, ::testing::StartsWith("date,00:00,00:30,01:00,"));
  // A backslash means nothing in CSV and goes out bare and single; the JSON below doubles it.
  EXPECT_THAT(csv, HasSubstr(",23:30,remark,am,pm\r\n"
                             "1990-01-01,\"a, b\",\"say \"\"hi\"\"\",back\\slash,,"));
  EXPECT_THAT(csv, HasSubstr(",plain,3,0\r\n"));
  const std::string json = ExportJson({day});
  EXPECT_THAT(json, HasSubstr("{\"date\": \"1990-01-01\", \"am\": 3, \"pm\": 0,"));
  EXPECT_THAT(json, HasSubstr("[\"a, b\", \"say \\\"hi\\\"\", \"back\\\\slash\", \"\""));
  EXPECT_THAT(json, HasSubstr("\"remark\": \"plain\"}"));
  // Without days no element opens the array, so the tail writes the empty pair itself.
  EXPECT_EQ(ExportJson({}), "[]\n");
}

TEST(Export, GivesOneRowOrObjectPerEventWithinTheDates) {
  ScratchDirectory dir;
  std::vector<Day> days;
  for (int i = 0; i < 4; ++i) days.push_back(BlankDay(testing::kFirstDay + i));
  // Day 1: four half hours of one text (the padding aside) are one event; the last half hour
  // ends at 24:00; the remark has no times. Days 0 and 3 lie outside the range.
  days[0].lines[0] = testing::Line("Before");
  // Slots 19 to 21 here and slot 22 on the next line, which differs only in trailing blanks, run
  // from 09:00 to 11:00 as one event.
  for (int slot : {19, 20, 21}) days[1].lines[slot - 1] = testing::Line("Dentist");
  days[1].lines[21] = testing::Line("Dentist  ");
  days[1].lines[47] = testing::Line("Late, \"quoted\"");
  days[1].remark = testing::RemarkOf("Caf\x82 note");
  days[2].lines[1] = testing::Line("Second");
  days[3].lines[2] = testing::Line("After");
  // The counters have to follow the edited lines before saving, since the exports below expect
  // kExitOk, which RunExport gives only to a set without problems.
  for (Day& day : days) {
    day.am = CountMorning(day);
    day.pm = CountAfternoon(day);
  }
  testing::SaveDays(dir.path(), days);
  platform::PosixFileServices files;
  auto table = [&](Format format) {
    Output output;
    EXPECT_EQ(RunExport(files, dir.path(),
                        ExportRequest{format, "", testing::kFirstDay + 1, testing::kFirstDay + 2},
                        &output),
              kExitOk)
        << output.err;
    return output.out;
  };
  const std::string csv = table(Format::kCsv);
  // Must follow the first export, which made the identity file. Before it, with may_create false,
  // this would give the path digest and the UIDs below would not match.
  const SetIdentity identity = ReadSetIdentity(files, dir.path(), false);
  ASSERT_TRUE(identity.problem.empty()) << identity.problem;
  const std::int32_t day1 = testing::kFirstDay + 1, day2 = testing::kFirstDay + 2;
  // Slot 19 is 09:00, so the UID is named by the first half hour of the event, not by all four.
  EXPECT_EQ(csv, "date,start,end,kind,text,uid\r\n"
                 "1990-01-02,09:00,11:00,line,Dentist," + LineUid(identity.digits, day1, 19) +
                 "\r\n"
                 "1990-01-02,23:30,24:00,line,\"Late, \"\"quoted\"\"\"," +
                 LineUid(identity.digits, day1, 48) + "\r\n" +
                 "1990-01-02,,,remark,Caf\xC3\xA9 note," + RemarkUid(identity.digits, day1) +
                 "\r\n"
                 "1990-01-03,00:30,01:00,line,Second," + LineUid(identity.digits, day2, 2) +
                 "\r\n");
  const std::string json = table(Format::kJson);
  EXPECT_THAT(json, ::testing::StartsWith("[\n  {\"date\": \"1990-01-02\", \"start\": \"09:00\", "
                                          "\"end\": \"11:00\", \"kind\": \"line\",\n"
                                          "   \"text\": \"Dentist\", \"uid\": \"" +
                                          LineUid(identity.digits, day1, 19) + "\"},\n"));
  EXPECT_THAT(json, HasSubstr("{\"date\": \"1990-01-02\", \"start\": null, \"end\": null, "
                              "\"kind\": \"remark\",\n   \"text\": \"Caf\xC3\xA9 note\""));
  EXPECT_THAT(json, ::testing::EndsWith("\"uid\": \"" + LineUid(identity.digits, day2, 2) +
                                        "\"}\n]\n"));
  EXPECT_THAT(json, ::testing::Not(HasSubstr("Before")));
  EXPECT_THAT(json, ::testing::Not(HasSubstr("After")));
  // The same set gives the same UIDs, run after run.
  EXPECT_EQ(table(Format::kCsv), csv);
  // The per-event table is no input of import, and says so instead of bringing nothing in.
  testing::WriteText(dir / "events.json", json);
  // Import goes to a separate empty set, so the refusal cannot come from days that are already
  // there.
  ScratchDirectory empty;
  Output imported;
  EXPECT_EQ(Import(empty.path(), dir / "events.json", &imported), kExitError);
  EXPECT_THAT(imported.err, HasSubstr("an event of a per-event export (--format json)"));
}

TEST(Export, GoesToAFileAndSaysWhenTheSetIsDamaged) {
  ScratchDirectory dir;
  testing::PutSample(dir.path());
  FileSetImage set = testing::ReadSet(dir.path());
  // A slot here is a place for a record in the data file, not a half hour. Clearing its first byte
  // takes 1990-01-01 out of the set and leaves 69 of the 70 days.
  set.data.bytes[storage::kDataOffset] = 0;  // slot 1 holds no record now
  testing::WriteSet(dir.path(), set);
  platform::PosixFileServices files;
  Output output;
  // The status tells of the damage, yet the file is still written with every day that could be
  // read.
  EXPECT_EQ(RunExport(files, dir.path(), ExportRequest{Format::kDaysCsv, dir / "out.csv", 0, 0},
                      &output),
            kExitProblems);
  // With a path given, the rows go to the file alone and standard output stays empty.
  EXPECT_EQ(output.out, "");
  EXPECT_THAT(output.err, HasSubstr("69 days exported as far as they could be read"));
  const std::string csv = testing::ReadText(dir / "out.csv");
  EXPECT_THAT(csv, ::testing::Not(HasSubstr("1990-01-01,")));
  EXPECT_THAT(csv, HasSubstr("1990-01-02,"));
}

TEST(Export, WritesAFileAsItWritesStandardOutputWhateverOrderTheSlotsHold) {
  // Twenty full days in date order, then the day before them: the file is
  // begun in the scan's one pass (the iCalendar past its first 64 KiB, so
  // that some of it is written out), and begun again
  // in date order when the last slot turns out to be the earliest day.
  ScratchDirectory dir;
  const std::int32_t first = quendaro::DAYNUM_OF(3, 1, 2027);
  std::vector<Day> days;
  for (int d = 1; d <= 20; ++d) {
    Day day = BlankDay(first + d);
    for (int slot = 1; slot <= storage::kSlotsPerDay; ++slot) {
      day.lines[slot - 1] =
          testing::Line("Day " + std::to_string(d) + " at " + std::to_string(slot));
    }
    day.am = day.pm = 24;
    days.push_back(day);
  }
  days.push_back(BlankDay(first));
  days.back().lines[0] = testing::Line("Earliest");
  days.back().am = 1;
  testing::SaveDays(dir.path(), days);
  ScratchDirectory in_order;
  std::rotate(days.begin(), days.end() - 1, days.end());
  testing::SaveDays(in_order.path(), days);
  for (const Format format : {Format::kIcs, Format::kCsv, Format::kDaysJson}) {
    for (const std::string& set : {dir.path(), in_order.path()}) {
      SCOPED_TRACE(set);
      platform::PosixFileServices files;
      Output output;
      const std::string path = set + "/out";
      EXPECT_EQ(RunExport(files, set, ExportRequest{format, path, 0, 0}, &output), kExitOk)
          << output.err;
      const std::string written = testing::ReadText(path);
      if (format == Format::kIcs) {
        EXPECT_GT(written.size(), std::size_t{64} << 10);
      }
      EXPECT_EQ(written, Export(set, format));
      EXPECT_LT(written.find("Earliest"), written.find("Day 1 at 1"));
    }
  }
  // Both sets hold the same days: the same bytes (the UIDs aside).
  EXPECT_EQ(Export(dir.path(), Format::kDaysJson), Export(in_order.path(), Format::kDaysJson));
}

}  // namespace
}  // namespace tools
