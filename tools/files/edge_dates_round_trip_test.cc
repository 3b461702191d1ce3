// The days either side of the limits of a 32-bit moment (13 December 1901,
// 19 January 2038) and of the calendar, carried through every way a set
// meets iCalendar: imported, exported, the export imported again into the
// same set and into a new one, synced to a vdir and from that vdir into a
// third set. Each way must keep every span to its last half hour (a span to
// midnight included), every remark, and every occurrence of a series.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/values.h"
#include "tools/files/commands.h"
#include "tools/files/set/files_testing.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

const int kEdges[][3] = {{1801, 1, 1},   {1850, 6, 15}, {1901, 12, 13}, {1901, 12, 14},
                         {1901, 12, 31}, {1902, 1, 1},  {2037, 12, 31}, {2038, 1, 19},
                         {2038, 1, 20},  {2099, 12, 31}};

std::string Basic(std::int32_t date) {
  if (date > quendaro::kLastDaynum) return "21000101";
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", static_cast<int>(quendaro::YEAR_OF(date)),
                static_cast<int>(quendaro::MONTH_OF(date)),
                static_cast<int>(quendaro::DAY_OF(date)));
  return text;
}

// The four kinds of event on each day, the series two weeks long with its
// middle week taken out.
std::string EdgeCalendar() {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Edges//EN\r\n";
  for (const auto& edge : kEdges) {
    const std::int32_t day = quendaro::DAYNUM_OF(edge[1], edge[2], edge[0]);
    const std::string d = Basic(day), next = Basic(day + 1);
    const std::int32_t series = day + 14 <= quendaro::kLastDaynum ? day : day - 14;
    text += "BEGIN:VEVENT\r\nUID:t" + d + "\r\nDTSTART;TZID=Europe/Berlin:" + d +
            "T100000\r\nDTEND;TZID=Europe/Berlin:" + d +
            "T123000\r\nSUMMARY:Timed\r\nEND:VEVENT\r\n";
    text += "BEGIN:VEVENT\r\nUID:m" + d + "\r\nDTSTART:" + d + "T223000\r\nDTEND:" + next +
            "T000000\r\nSUMMARY:Late\r\nEND:VEVENT\r\n";
    text += "BEGIN:VEVENT\r\nUID:a" + d + "\r\nDTSTART;VALUE=DATE:" + d +
            "\r\nDTEND;VALUE=DATE:" + next + "\r\nSUMMARY:Holiday\r\nEND:VEVENT\r\n";
    text += "BEGIN:VEVENT\r\nUID:w" + d + "\r\nDTSTART:" + Basic(series) +
            "T080000\r\nDTEND:" + Basic(series) +
            "T090000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nEXDATE:" + Basic(series + 7) +
            "T080000\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\n";
  }
  return text + "END:VCALENDAR\r\n";
}

int Import(const std::string& set, const std::string& path, Output* output) {
  platform::PosixFileServices files;
  platform::FixedClock clock(testing::TestMoment());
  return RunImport(files, set, clock, path, false, output);
}

std::string Export(const std::string& set, Format format) {
  platform::PosixFileServices files;
  Output output;
  EXPECT_EQ(RunExport(files, set, ExportRequest{format, "", 0, 0}, &output), kExitOk) << output.err;
  return output.out;
}

int Sync(const std::string& set, const std::string& vdir, Output* output) {
  platform::PosixFileServices files;
  platform::FixedClock clock(testing::TestMoment());
  return RunSync(files, set, clock, vdir, Prefer::kBoth, false, output);
}

TEST(EdgeDates, ImportExportReimportAndSyncKeepEveryDayExact) {
  const testing::LocalZone zone("Europe/Berlin");
  ScratchDirectory dir;
  for (const char* name : {"a", "b", "c", "vdir"}) fs::create_directory(dir / name);
  testing::WriteText(dir / "in.ics", EdgeCalendar());
  Output first;
  ASSERT_EQ(Import(dir / "a", dir / "in.ics", &first), kExitOk) << first.err;
  EXPECT_EQ(first.err, "");
  const std::string days = Export(dir / "a", Format::kDaysJson);
  // Each edge day: 08:00-09:00, 10:00-12:30 and 22:30-24:00, and its remark.
  for (const auto& edge : kEdges) {
    const std::optional<Day> day =
        testing::LookUp(dir / "a", quendaro::DAYNUM_OF(edge[1], edge[2], edge[0]));
    ASSERT_TRUE(day) << edge[0] << "-" << edge[1] << "-" << edge[2];
    for (int slot = 1; slot <= storage::kSlotsPerDay; ++slot) {
      const bool weekly = slot >= 17 && slot <= 18, timed = slot >= 21 && slot <= 25;
      const std::string expected = weekly       ? testing::Line("Weekly")
                                   : timed      ? testing::Line("Timed")
                                   : slot >= 46 ? testing::Line("Late")
                                                : testing::Line("");
      EXPECT_EQ(day->lines[slot - 1], expected) << edge[0] << "-" << edge[1] << " slot " << slot;
    }
    EXPECT_EQ(day->remark, testing::RemarkOf("Holiday"));
  }

  // The set's own export, imported again, is what the set holds already.
  testing::WriteText(dir / "own.ics", Export(dir / "a", Format::kIcs));
  Output again;
  EXPECT_EQ(Import(dir / "a", dir / "own.ics", &again), kExitOk) << again.err;
  EXPECT_EQ(again.out, "0 days added, 0 rewritten; nothing left out\n");
  EXPECT_EQ(Export(dir / "a", Format::kDaysJson), days);
  // Into another set it makes the same days.
  Output other;
  EXPECT_EQ(Import(dir / "b", dir / "own.ics", &other), kExitOk) << other.err;
  EXPECT_EQ(Export(dir / "b", Format::kDaysJson), days);

  // Synced out, read back by the next sync without a change, and synced
  // into a set of its own.
  Output out, back, into;
  ASSERT_EQ(Sync(dir / "a", dir / "vdir", &out), kExitOk) << out.err;
  EXPECT_EQ(Sync(dir / "a", dir / "vdir", &back), kExitOk) << back.err;
  EXPECT_NE(back.out.find(": 0 days saved, 0 files written, 0 removed"), std::string::npos)
      << back.out;
  EXPECT_EQ(Export(dir / "a", Format::kDaysJson), days);
  EXPECT_EQ(Sync(dir / "c", dir / "vdir", &into), kExitOk) << into.err;
  EXPECT_EQ(Export(dir / "c", Format::kDaysJson), days);
}

}  // namespace
}  // namespace tools
