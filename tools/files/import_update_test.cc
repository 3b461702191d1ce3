// import of events that the set holds already: its own exported events
// (by UID) update the lines they came from, an event of another calendar
// with the same date, half hour and text is the same appointment, and a
// half hour that holds other text is settled by --replace or --keep.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/files/commands.h"
#include "tools/files/set/files_testing.h"

namespace tools {
namespace {

using ::testing::HasSubstr;
using testing::ScratchDirectory;

int Import(const std::string& dir, const std::string& path, Output* output,
           Clash clash = Clash::kReport) {
  platform::PosixFileServices files;
  platform::FixedClock clock(testing::TestMoment());
  return RunImport(files, dir, clock, path, false, output, clash);
}

std::string ExportIcs(const std::string& dir) {
  platform::PosixFileServices files;
  Output output;
  EXPECT_EQ(RunExport(files, dir, ExportRequest{Format::kIcs, "", 0, 0}, &output), kExitOk) << output.err;
  return output.out;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// A calendar of one event from elsewhere.
std::string OneEvent(const std::string& uid, const std::string& times, const std::string& summary) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\n" +
         times + "SUMMARY:" + summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

const std::int32_t kSecond = testing::kFirstDay + 1;  // 00:30 "Day 1", remark "Ten chars!"

TEST(ImportUpdate, AnEditedExportUpdatesTheLinesItCameFrom) {
  ScratchDirectory dir;
  testing::PutSample(dir.path());
  std::string ics = ExportIcs(dir.path());

  // Brought back unchanged, the export changes nothing and is no clash.
  testing::WriteText(dir / "same.ics", ics);
  Output same;
  EXPECT_EQ(Import(dir.path(), dir / "same.ics", &same), kExitOk) << same.err;
  EXPECT_EQ(same.out, "0 days added, 0 rewritten; nothing left out\n");

  // Edited elsewhere: the event moved to 02:00-03:00 under a new text, and
  // the remark rewritten.
  Replace(ics, "DTSTART:19900102T003000\r\nDTEND:19900102T010000\r\nSUMMARY:Day 1",
          "DTSTART:19900102T020000\r\nDTEND:19900102T030000\r\nSUMMARY:Day one");
  Replace(ics, "SUMMARY:Ten chars!\r\nDESCRIPTION:Ten chars!", "SUMMARY:Nine more");
  testing::WriteText(dir / "edited.ics", ics);
  Output edited;
  EXPECT_EQ(Import(dir.path(), dir / "edited.ics", &edited), kExitOk) << edited.err;
  EXPECT_EQ(edited.out,
            "rewrite 1990-01-02: 02:00-03:00 \"Day one\", 00:30 \"Day 1\" removed, "
            "remark \"Nine more\"\n"
            "0 days added, 1 rewritten; nothing left out\n");
  const std::optional<Day> day = testing::LookUp(dir.path(), kSecond);
  ASSERT_TRUE(day);
  EXPECT_TRUE(IsBlank(day->lines[1]));
  EXPECT_EQ(day->lines[4], testing::Line("Day one"));
  EXPECT_EQ(day->lines[5], testing::Line("Day one"));
  EXPECT_EQ(day->remark, testing::RemarkOf("Nine more"));
  EXPECT_EQ(day->am, 2);
}

TEST(ImportUpdate, TheSameTextAtTheSameHalfHourIsTheSameAppointment) {
  ScratchDirectory dir;
  testing::PutSample(dir.path());
  testing::WriteText(dir / "in.ics", OneEvent("elsewhere-1",
                                              "DTSTART:19900102T003000\r\n"
                                              "DTEND:19900102T013000\r\n",
                                              "Day 1"));
  Output output;
  EXPECT_EQ(Import(dir.path(), dir / "in.ics", &output), kExitOk) << output.err;
  EXPECT_EQ(
      output.out,
      "rewrite 1990-01-02: 00:30-01:30 \"Day 1\"\n0 days added, 1 rewritten; nothing left out\n");
}

TEST(ImportUpdate, AClashIsReportedKeptOrReplacedAsAsked) {
  struct Case {
    Clash clash;
    int status;
    const char* err;  // after the file name
    const char* out;
    const char* line;  // 00:30 afterwards
  };
  const Case cases[] = {
      {Clash::kReport, kExitProblems,
       "4: 1990-01-02 00:30 holds \"Day 1\"; \"Other\" is left out there (--replace takes the "
       "new text, --keep the old)\n",
       "0 days added, 0 rewritten; left out or changed to fit: 1 kept the set's text in a clash\n",
       "Day 1"},
      {Clash::kKeep, kExitOk, "",
       "0 days added, 0 rewritten; left out or changed to fit: 1 kept by --keep\n", "Day 1"},
      {Clash::kReplace, kExitOk, "",
       "rewrite 1990-01-02: 00:30 \"Other\" (was \"Day 1\")\n"
       "0 days added, 1 rewritten; left out or changed to fit: 1 replaced by --replace\n",
       "Other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScratchDirectory dir;
    testing::PutSample(dir.path());
    testing::WriteText(dir / "in.ics",
                       OneEvent("elsewhere-2", "DTSTART:19900102T003000\r\n", "Other"));
    Output output;
    EXPECT_EQ(Import(dir.path(), dir / "in.ics", &output, c.clash), c.status);
    EXPECT_EQ(output.err, *c.err ? dir / "in.ics:" + c.err : "");
    EXPECT_EQ(output.out, c.out);
    EXPECT_EQ(testing::LookUp(dir.path(), kSecond)->lines[1], testing::Line(c.line));
  }
}

}  // namespace
}  // namespace tools
