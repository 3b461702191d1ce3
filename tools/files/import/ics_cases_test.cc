// iCalendar files as other calendars write them, each imported into an empty
// set: the set must then hold exactly the listed spans and remarks, and the
// import must say exactly the listed things, no more.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/values.h"
#include "tools/files/import/import_command.h"
#include "tools/files/set/day_spans.h"
#include "tools/files/set/file_set_scan.h"
#include "tools/files/set/files_testing.h"
#include "tools/files/set/text_code.h"

namespace tools {
namespace {

using testing::ScratchDirectory;

// The set as a reader sees it: "2025-03-03 15:00-16:00 Standup" per span,
// "2025-06-10 remark Trip" per remark, in date order.
std::vector<std::string> Agenda(const std::string& dir) {
  std::vector<std::string> agenda;
  const FileSetImage image = testing::ReadSet(dir);
  if (!image.data.present) return agenda;
  const Scan scan = ScanFileSet(image);
  EXPECT_TRUE(scan.problems.empty());
  std::vector<std::string> unused;
  for (const Day& day : SoundDays(scan, &unused)) {
    DayLines lines;
    for (int i = 0; i < storage::kSlotsPerDay; ++i) lines[i] = day.lines[i];
    for (const Span& span : SpansOf(lines)) {
      agenda.push_back(IsoDate(day.date) + " " + SlotTime(span.first_slot) + "-" +
                       SlotTime(span.last_slot() + 1) + " " + Cp437ToUtf8(span.text));
    }
    if (!IsBlank(day.remark)) {
      std::string remark = day.remark;
      remark.erase(remark.find_last_not_of(' ') + 1);
      agenda.push_back(IsoDate(day.date) + " remark " + Cp437ToUtf8(remark));
    }
  }
  return agenda;
}

// The lines of a text without the file's name in front.
std::vector<std::string> Said(const std::string& text, const std::string& path) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    if (line.rfind(path + ":", 0) == 0) line = line.substr(path.size() + 1);
    lines.push_back(line);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

std::string Calendar(const std::string& body) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Cases//EN\r\n";
  std::size_t at = 0;
  while (at < body.size()) {  // the cases are written with \n; the file has CRLF
    const std::size_t end = body.find('\n', at);
    text += body.substr(at, end - at) + "\r\n";
    at = end == std::string::npos ? body.size() : end + 1;
  }
  return text + "END:VCALENDAR\r\n";
}

struct Case {
  const char* name;
  std::string body;                 // inside the VCALENDAR; the first VEVENT begins on line 4
  std::vector<std::string> agenda;  // the set afterwards
  std::vector<std::string> said;    // standard error, then the last line of standard output
};

std::string Attachment() {
  std::string text = "ATTACH;ENCODING=BASE64;VALUE=BINARY;FMTTYPE=image/png:";
  for (int i = 0; i < 80 * 1024; ++i) text += "ABCD"[i % 4];
  std::string folded;
  for (std::size_t at = 0; at < text.size(); at += 74) {
    folded += (at == 0 ? "" : "\n ") + text.substr(at, 74);
  }
  return folded;
}

const char* const kOfficeZone =
    "BEGIN:VTIMEZONE\n"
    "TZID:Office Time\n"
    "BEGIN:STANDARD\n"
    "DTSTART:19701025T030000\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\n"
    "TZOFFSETFROM:+0300\n"
    "TZOFFSETTO:+0200\n"
    "END:STANDARD\n"
    "BEGIN:DAYLIGHT\n"
    "DTSTART:19700329T020000\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
    "TZOFFSETFROM:+0200\n"
    "TZOFFSETTO:+0300\n"
    "END:DAYLIGHT\n"
    "END:VTIMEZONE\n";

std::vector<Case> Cases() {
  return {
      {"inclusive UNTIL in UTC with a TZID start",
       "BEGIN:VEVENT\nUID:a\nDTSTART;TZID=America/New_York:20250303T090000\n"
       "DTEND;TZID=America/New_York:20250303T100000\n"
       "RRULE:FREQ=DAILY;UNTIL=20250305T140000Z\nSUMMARY:Standup\nEND:VEVENT",
       {"2025-03-03 15:00-16:00 Standup", "2025-03-04 15:00-16:00 Standup",
        "2025-03-05 15:00-16:00 Standup"},
       {"3 days added, 0 rewritten; nothing left out"}},
      {"EXDATE in UTC",
       "BEGIN:VEVENT\nUID:b\nDTSTART;TZID=Europe/Berlin:20250310T100000\nDURATION:PT30M\n"
       "RRULE:FREQ=DAILY;COUNT=3\nEXDATE:20250311T090000Z\nSUMMARY:Tea\nEND:VEVENT",
       {"2025-03-10 10:00-10:30 Tea", "2025-03-12 10:00-10:30 Tea"},
       {"2 days added, 0 rewritten; nothing left out"}},
      {"RDATE, as dates and as a period",
       "BEGIN:VEVENT\nUID:c\nDTSTART:20250401T080000\nDTEND:20250401T090000\n"
       "RDATE:20250403T080000,20250405T083000\nRDATE;VALUE=PERIOD:20250407T120000/PT2H\n"
       "SUMMARY:Course\nEND:VEVENT",
       {"2025-04-01 08:00-09:00 Course", "2025-04-03 08:00-09:00 Course",
        "2025-04-05 08:30-09:30 Course", "2025-04-07 12:00-14:00 Course"},
       {"4 days added, 0 rewritten; nothing left out"}},
      {"RECURRENCE-ID moves one occurrence and cancels another",
       "BEGIN:VEVENT\nUID:d\nDTSTART;TZID=Europe/Berlin:20250505T100000\nDURATION:PT1H\n"
       "RRULE:FREQ=WEEKLY;COUNT=3\nSUMMARY:Weekly\nEND:VEVENT\n"
       "BEGIN:VEVENT\nUID:d\nRECURRENCE-ID;TZID=Europe/Berlin:20250512T100000\n"
       "DTSTART;TZID=Europe/Berlin:20250512T140000\nDURATION:PT1H\nSUMMARY:Moved\nEND:VEVENT\n"
       "BEGIN:VEVENT\nUID:d\nRECURRENCE-ID:20250519T080000Z\nSTATUS:CANCELLED\n"
       "DTSTART;TZID=Europe/Berlin:20250519T100000\nSUMMARY:Weekly\nEND:VEVENT",
       {"2025-05-05 10:00-11:00 Weekly", "2025-05-12 14:00-15:00 Moved"},
       {"2 days added, 0 rewritten; nothing left out"}},
      {"a fold inside a UTF-8 sequence",
       "BEGIN:VEVENT\nUID:e\nDTSTART:20250601T120000\nSUMMARY:Caf\xC3\n \xA9 M\xC3\xBC\n ller\n"
       "END:VEVENT",
       {"2025-06-01 12:00-12:30 Café Müller"},
       {"1 days added, 0 rewritten; nothing left out"}},
      {"an 80 KB ATTACH",
       "BEGIN:VEVENT\nUID:f\nDTSTART:20250602T120000\nSUMMARY:Photo\n" + Attachment() +
           "\nEND:VEVENT",
       {"2025-06-02 12:00-12:30 Photo"},
       {"4: ATTACH is not kept; the calendar has no place for it",
        "1 days added, 0 rewritten; left out or changed to fit: 1 properties not kept"}},
      {"a place kept in the remark, what has no place reported once a run, an unknown zone once",
       "BEGIN:VEVENT\nUID:l1\nDTSTART:20250801T090000\nDTEND:20250801T100000\nSUMMARY:Dentist\n"
       "LOCATION:Main St 5\nURL:https://example.org/a\nATTENDEE:mailto:a@example.org\n"
       "ATTENDEE:mailto:b@example.org\nEND:VEVENT\n"
       "BEGIN:VEVENT\nUID:l2\nDTSTART;VALUE=DATE:20250802\nSUMMARY:Fair\nLOCATION:Hall 3\n"
       "URL:https://example.org/b\nCATEGORIES:Work\nX-ODD-FLAG:1\nEND:VEVENT\n"
       "BEGIN:VEVENT\nUID:l3\nDTSTART;TZID=Mars/Olympus:20250803T090000\nSUMMARY:Probe\n"
       "DESCRIPTION:Landing\nLOCATION:Crater\nEND:VEVENT\n"
       "BEGIN:VEVENT\nUID:l4\nDTSTART;TZID=Mars/Olympus:20250804T090000\nSUMMARY:Probe\n"
       "END:VEVENT",
       {"2025-08-01 09:00-10:00 Dentist", "2025-08-01 remark Dentist @ Main St 5",
        "2025-08-02 remark Fair @ Hall 3", "2025-08-03 09:00-09:30 Probe",
        "2025-08-03 remark Landing @ Crater", "2025-08-04 09:00-09:30 Probe"},
       {"4: ATTENDEE is not kept; the calendar has no place for it",
        "4: URL of 2 events is not kept; the calendar has no place for it",
        "14: CATEGORIES is not kept; the calendar has no place for it",
        "14: X-ODD-FLAG is not kept; the calendar has no place for it",
        "23: the time zone 'Mars/Olympus' is neither in the file nor in this system's zone "
        "database; its times are taken as local times (2 events)",
        "4 days added, 0 rewritten; left out or changed to fit: 1 zone taken as local, 4 "
        "properties not kept"}},
      {"a VTIMEZONE of the file, in summer and in winter",
       std::string(kOfficeZone) +
           "BEGIN:VEVENT\nUID:g\nDTSTART;TZID=Office Time:20250705T100000\n"
           "DTEND;TZID=Office Time:20250705T110000\nSUMMARY:Summer\nEND:VEVENT\n"
           "BEGIN:VEVENT\nUID:h\nDTSTART;TZID=Office Time:20250105T100000\n"
           "DTEND;TZID=Office Time:20250105T110000\nSUMMARY:Winter\nEND:VEVENT",
       {"2025-01-05 09:00-10:00 Winter", "2025-07-05 09:00-10:00 Summer"},
       {"2 days added, 0 rewritten; nothing left out"}},
      {"an all-day event of three days",
       "BEGIN:VEVENT\nUID:i\nDTSTART;VALUE=DATE:20250610\nDTEND;VALUE=DATE:20250613\n"
       "SUMMARY:Trip\nDESCRIPTION:To the sea\nEND:VEVENT",
       {"2025-06-10 remark Trip: To the sea"},
       {"4: \"Trip\" on 2025-06-10 lasts 3 days; the calendar keeps it in the remark of its "
        "first day only",
        "1 days added, 0 rewritten; left out or changed to fit: 1 first day only"}},
      {"an event across midnight",
       "BEGIN:VEVENT\nUID:j\nDTSTART:20250620T230000\nDTEND:20250621T013000\nSUMMARY:Party\n"
       "END:VEVENT",
       {"2025-06-20 23:00-24:00 Party"},
       {"4: \"Party\" on 2025-06-20 23:00 goes on past midnight to 2025-06-21 01:30; the "
        "calendar keeps it up to midnight of its first day",
        "1 days added, 0 rewritten; left out or changed to fit: 1 first day only"}},
      {"off the half hour, once and as a series",
       "BEGIN:VEVENT\nUID:k\nDTSTART:20250701T091000\nDTEND:20250701T101000\nSUMMARY:Dentist\n"
       "END:VEVENT\n"
       "BEGIN:VEVENT\nUID:l\nDTSTART:20250702T131500\nRRULE:FREQ=DAILY;COUNT=3\n"
       "SUMMARY:Pills\nEND:VEVENT",
       {"2025-07-01 09:00-10:30 Dentist", "2025-07-02 13:00-13:30 Pills",
        "2025-07-03 13:00-13:30 Pills", "2025-07-04 13:00-13:30 Pills"},
       {"4: \"Dentist\" on 2025-07-01 at 09:10-10:10 is put on the half hours 09:00-10:30",
        "10: \"Pills\" on 2025-07-02 at 13:15 is put on the half hours 13:00-13:30; 2 more like "
        "it in this event",
        "4 days added, 0 rewritten; left out or changed to fit: 2 moved to the half hour"}},
      {"a long event fills its half hours",
       "BEGIN:VEVENT\nUID:m\nDTSTART:20250703T130000\nDTEND:20250703T170000\nSUMMARY:Course\n"
       "END:VEVENT",
       {"2025-07-03 13:00-17:00 Course"},
       {"1 days added, 0 rewritten; nothing left out"}},
      {"an alarm",
       "BEGIN:VEVENT\nUID:n\nDTSTART:20250704T080000\nSUMMARY:Train\nBEGIN:VALARM\n"
       "ACTION:DISPLAY\nDESCRIPTION:Train\nTRIGGER:-PT15M\nEND:VALARM\nEND:VEVENT",
       {"2025-07-04 08:00-08:30 Train"},
       {"4: \"Train\" has an alarm; the calendar has none, it is dropped",
        "1 days added, 0 rewritten; left out or changed to fit: 1 alarm dropped"}},
      {"a to-do and a journal entry",
       "BEGIN:VTODO\nUID:o\nSUMMARY:Chores\nEND:VTODO\n"
       "BEGIN:VJOURNAL\nUID:p\nDTSTART:20250705T080000\nSUMMARY:Notes\nEND:VJOURNAL",
       {},
       {"4: VTODO is not an event; left out", "8: VJOURNAL is not an event; left out",
        "0 days added, 0 rewritten; left out or changed to fit: 2 left out"}},
      {"characters beyond code page 437, and a text too long for a line",
       "BEGIN:VEVENT\nUID:q\nDTSTART:20250706T080000\nSUMMARY:Snow \xE2\x98\x83 man\n"
       "END:VEVENT\n"
       "BEGIN:VEVENT\nUID:r\nDTSTART:20250706T090000\nSUMMARY:A summary longer than a line\n"
       "END:VEVENT",
       {"2025-07-06 08:00-08:30 Snow ? man", "2025-07-06 09:00-09:30 A summary longer"},
       {"4: characters that code page 437 lacks (\xE2\x98\x83) became '?'",
        "9: \"A summary longer than a line\" is cut to 17 characters: \"A summary longer \"",
        "1 days added, 0 rewritten; left out or changed to fit: 1 text cut, "
        "1 characters replaced"}},
      {"dates outside 1801-2099, and a series that goes on past 2099",
       "BEGIN:VEVENT\nUID:s\nDTSTART:17000101T100000\nSUMMARY:Too early\nEND:VEVENT\n"
       "BEGIN:VEVENT\nUID:t\nDTSTART;VALUE=DATE:21000101\nSUMMARY:Too late\nEND:VEVENT\n"
       "BEGIN:VEVENT\nUID:u\nDTSTART:20991210T100000\nRRULE:FREQ=WEEKLY\nSUMMARY:Choir\n"
       "END:VEVENT",
       {"2099-12-10 10:00-10:30 Choir", "2099-12-17 10:00-10:30 Choir",
        "2099-12-24 10:00-10:30 Choir", "2099-12-31 10:00-10:30 Choir"},
       {"4: \"Too early\" falls on 1700-01-01 10:00, outside 1801-2099; left out",
        "9: \"Too late\" falls on 2100-01-01, outside 1801-2099; left out",
        "14: \"Choir\" repeats past 2099; its occurrences up to 2099 are imported",
        "4 days added, 0 rewritten; left out or changed to fit: 2 outside 1801-2099, "
        "1 recurrence cut"}},
  };
}

// The days either side of the limits of a 32-bit moment (13 December 1901
// and 19 January 2038) and of the calendar, each with a timed event in a
// zone, a span to midnight, an all-day event and a weekly series with an
// EXDATE (forwards from the day, or backwards to it where two weeks more
// would leave 2099).
const char* const kEdgeDates[] = {"1801-01-01", "1850-06-15", "1901-12-13", "1901-12-14",
                                  "1901-12-31", "1902-01-01", "2037-12-31", "2038-01-19",
                                  "2038-01-20", "2099-12-31"};

std::int32_t DateOf(const std::string& iso) {
  return quendaro::DAYNUM_OF(std::stoi(iso.substr(5, 2)), std::stoi(iso.substr(8, 2)),
                             std::stoi(iso.substr(0, 4)));
}
std::string Basic(std::int32_t date) {
  const std::string iso = IsoDate(date);
  return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2);
}

Case EdgeDateCase(const std::string& iso) {
  const std::int32_t day = DateOf(iso);
  const std::string d = Basic(day);
  const std::int32_t series = day + 14 <= quendaro::kLastDaynum ? day : day - 14;
  const std::string s = Basic(series), skipped = Basic(series + 7);
  const std::string next = day == quendaro::kLastDaynum ? "21000101" : Basic(day + 1);
  Case c{"", "", {}, {"2 days added, 0 rewritten; nothing left out"}};
  c.body = "BEGIN:VEVENT\nUID:t\nDTSTART;TZID=Europe/Berlin:" + d +
           "T100000\nDTEND;TZID=Europe/Berlin:" + d + "T123000\nSUMMARY:Timed\nEND:VEVENT\n" +
           "BEGIN:VEVENT\nUID:m\nDTSTART:" + d + "T223000\nDTEND:" + next +
           "T000000\nSUMMARY:Late\nEND:VEVENT\n" + "BEGIN:VEVENT\nUID:a\nDTSTART;VALUE=DATE:" + d +
           "\nDTEND;VALUE=DATE:" + next + "\nSUMMARY:Holiday\nEND:VEVENT\n" +
           "BEGIN:VEVENT\nUID:w\nDTSTART:" + s + "T080000\nDTEND:" + s +
           "T090000\nRRULE:FREQ=WEEKLY;COUNT=3\nEXDATE:" + skipped +
           "T080000\nSUMMARY:Weekly\nEND:VEVENT";
  const std::string other = IsoDate(series == day ? day + 14 : series) + " 08:00-09:00 Weekly";
  if (series != day) c.agenda.push_back(other);
  c.agenda.insert(c.agenda.end(), {iso + " 08:00-09:00 Weekly", iso + " 10:00-12:30 Timed",
                                   iso + " 22:30-24:00 Late", iso + " remark Holiday"});
  if (series == day) c.agenda.push_back(other);
  return c;
}

TEST(IcsCases, ImportWithExactlyTheReportedOutcome) {
  const testing::LocalZone zone("Europe/Berlin");
  std::vector<Case> cases = Cases();
  for (const char* iso : kEdgeDates) {
    cases.push_back(EdgeDateCase(iso));
    cases.back().name = iso;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    const std::string path = dir / "in.ics";
    testing::WriteText(path, Calendar(c.body));
    platform::PosixFileServices files;
    platform::FixedClock clock(testing::TestMoment());
    Output output;
    const int status = RunImport(files, dir.path(), clock, path, false, &output);
    EXPECT_EQ(Agenda(dir.path()), c.agenda);
    std::vector<std::string> said = Said(output.err, path);
    const std::vector<std::string> out = Said(output.out, path);
    if (!out.empty()) said.push_back(out.back());
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(status, c.said.size() == 1 ? kExitOk : kExitProblems);
  }
}

}  // namespace
}  // namespace tools
