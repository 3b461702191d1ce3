// The whole program from start to end: the first run, a day entered and
// saved, its markers, paging, and the blank screen it leaves.
#include <gtest/gtest.h>

#include "platform/files/file_services_posix.h"
#include "platform/files/memory_file_services.h"
#include "screen/key_codes.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "tests/program_harness.h"

namespace program_tests {
namespace {

namespace key = screen::key;

// Monday 21 December 2026, the harness's today: week row 3, Monday column.
constexpr int kTodayCell = 10;
constexpr int kToday = 82538;

TEST(WholeProgram, FirstRunCreatesTheFileSetAndEndsOnABlankScreen) {
  ProgramHarness harness;
  const RunResult run = harness.Run({key::F(1)});  // any key leaves the opening screen

  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(harness.Bytes("QUENDARO.DAT").size(), 265u);
  EXPECT_EQ(harness.Bytes("QUENDARO.K01").size(), 1024u);
  EXPECT_EQ(harness.Bytes("QUENDARO.MEM").size(), 6u);
  // Byte for byte the empty file set, as creating it alone writes it: the run
  // itself wrote nothing more.
  {
    platform::MemoryFileServices memory;
    quendaro::ThrowingFatalStop fatal;
    storage::AppointmentFile empty(memory, fatal, harness.clock);
    empty.Create();
    empty.Close();
    for (const char* name : {"QUENDARO.DAT", "QUENDARO.K01", "QUENDARO.MEM"}) {
      EXPECT_EQ(harness.Bytes(name), memory.Contents(memory.FullPath(name))) << name;
    }
  }

  // The opening screen, then the calendar of today's month without markers.
  ASSERT_GE(run.frames.size(), 2u);
  EXPECT_EQ(Row(run.frames[0], 19).substr(10, 15), " PRESS ANY KEY ");
  const platform::CellBuffer& calendar = LastCalendarFrame(run);
  EXPECT_EQ(Title(calendar), "DECEMBER 2026 ");
  for (int cell = 1; cell <= 42; ++cell) {
    EXPECT_EQ(CellLine(calendar, cell, 1), std::string(10, ' ')) << cell;
    EXPECT_EQ(CellLine(calendar, cell, 2), std::string(10, ' ')) << cell;
  }
  EXPECT_EQ(calendar.at(2 + 4 * 3, 13).attr, 0x0E);  // the bar on today's cell

  // Left: the files closed, the screen blank in light grey on black, the
  // cursor at row 25, column 1.
  EXPECT_FALSE(run.file_open_at_end);
  EXPECT_TRUE(AllBlank(run.screen, 0x07));
  EXPECT_EQ(run.screen.cursor.row, 25);
  EXPECT_EQ(run.screen.cursor.col, 1);
  EXPECT_TRUE(AllBlank(run.frames.back(), 0x07));  // and so the user saw it last
  EXPECT_EQ(run.tones, 0);
}

TEST(WholeProgram, ADayTypedAndSavedIsOnDiskAndMarkedInTheCalendar) {
  ProgramHarness harness;
  std::vector<int> keys = {'x', key::kEnter};  // the day sheet of today
  Type(keys, "LUNCH WITH ANNA");
  keys.push_back(key::kCtrlEnter);  // save
  const RunResult run = harness.Run(keys);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.keys_left, 0u);

  // The record: one addition, the line in a morning slot, the counts.
  EXPECT_EQ(harness.Bytes("QUENDARO.DAT").size(), 265u + 827u);
  platform::PosixFileServices files;
  quendaro::ThrowingFatalStop fatal;
  storage::AppointmentFile file(files, fatal, harness.clock, harness.directory());
  file.Open();
  ASSERT_EQ(file.ErrorCode(), 0);
  file.APP.DATE = kToday;
  file.Get();
  ASSERT_EQ(file.ErrorCode(), 0);
  int filled = 0;
  for (int slot = 1; slot <= 48; ++slot) {
    if (file.APP.APPOINTMENT[slot - 1].str() == "LUNCH WITH ANNA  ") {
      ++filled;
      EXPECT_LE(slot, 24);
    }
  }
  EXPECT_EQ(filled, 1);
  EXPECT_EQ(file.APP.AM, 1);
  EXPECT_EQ(file.APP.PM, 0);

  // Back on the calendar the day reads in the day sheet's words.
  const platform::CellBuffer& calendar = LastCalendarFrame(run);
  EXPECT_EQ(CellLine(calendar, kTodayCell, 1), " 1 APPT AM");
  EXPECT_EQ(CellLine(calendar, kTodayCell, 2), std::string(10, ' '));
}

TEST(WholeProgram, MarkersOfEarlierRunsAndPagingAcrossYears) {
  ProgramHarness harness;
  std::vector<int> keys = {'x', key::kEnter};
  Type(keys, "STANDUP");
  keys.push_back(key::kCtrlEnter);
  harness.Run(keys);

  struct Case {
    std::vector<int> keys;
    const char* title;
    const char* morning;  // today's cell, when the month is December 2026
  } const cases[] = {
      {{}, "DECEMBER 2026 ", " 1 AM APPT"},
      {{key::kPgDn}, "JANUARY 2027  ", nullptr},
      {{key::kPgDn, key::kPgUp}, "DECEMBER 2026 ", " 1 AM APPT"},
      {{key::kCtrlPgUp}, "DECEMBER 2025 ", nullptr},
      {{key::kCtrlPgDn, key::kCtrlPgDn}, "DECEMBER 2028 ", nullptr},
      {{key::kPgUp, key::kPgUp, key::kCtrlHome}, "DECEMBER 2026 ", " 1 AM APPT"},
  };
  for (const Case& c : cases) {
    std::vector<int> script = {'x'};
    script.insert(script.end(), c.keys.begin(), c.keys.end());
    const RunResult run = harness.Run(script);
    const platform::CellBuffer& calendar = LastCalendarFrame(run);
    EXPECT_EQ(Title(calendar), c.title);
    if (c.morning != nullptr) {
      EXPECT_EQ(CellLine(calendar, kTodayCell, 1), c.morning);
    }
    EXPECT_EQ(run.tones, 0);
  }
}

TEST(WholeProgram, MarkersCountTheLinesTheDaySheetSaved) {
  struct Case {
    int am, pm;
    const char* refreshed_am;  // as the calendar writes them when the sheet returns
    const char* refreshed_pm;
    const char* redrawn_am;    // and as every drawing of the month shows them
    const char* redrawn_pm;
  } const cases[] = {
      {3, 0, " 3 APPT AM", "          ", " 3 AM APPT", "          "},
      {0, 1, "          ", " 1 APPT PM", "          ", " 1 PM APPT"},
      {10, 12, "10 APPT AM", "12 APPT PM", "10 AM APPT", "12 PM APPT"},
      {24, 24, "24 APPT AM", "24 APPT PM", "24 AM APPT", "24 PM APPT"},
  };
  for (const Case& c : cases) {
    ProgramHarness harness;
    std::vector<int> keys = {'x', key::kEnter, key::kHome};  // the sheet, on slot 1
    const int last = c.pm > 0 ? 24 + c.pm : c.am;
    for (int slot = 1; slot <= last; ++slot) {
      if (slot <= c.am || (slot > 24 && slot <= 24 + c.pm)) Type(keys, "SLOT");
      keys.push_back(slot < last ? key::kEnter : key::kCtrlEnter);  // on to the next slot; save
    }
    const RunResult saved = harness.Run(keys);
    const platform::CellBuffer& refreshed = LastCalendarFrame(saved);
    EXPECT_EQ(CellLine(refreshed, kTodayCell, 1), c.refreshed_am) << c.am << "/" << c.pm;
    EXPECT_EQ(CellLine(refreshed, kTodayCell, 2), c.refreshed_pm) << c.am << "/" << c.pm;

    const RunResult again = harness.Run({'x'});
    const platform::CellBuffer& redrawn = LastCalendarFrame(again);
    EXPECT_EQ(CellLine(redrawn, kTodayCell, 1), c.redrawn_am) << c.am << "/" << c.pm;
    EXPECT_EQ(CellLine(redrawn, kTodayCell, 2), c.redrawn_pm) << c.am << "/" << c.pm;
  }
}

TEST(WholeProgram, EnterOnAnEmptyDayLeftWithCtrlEscWritesNothing) {
  ProgramHarness harness;
  harness.Run({'x'});
  const auto data = harness.Bytes("QUENDARO.DAT");
  std::vector<int> keys = {'x', key::kEnter};
  Type(keys, "NOT SAVED");
  keys.push_back(key::kCtrlEsc);  // leave the day sheet
  const RunResult run = harness.Run(keys);
  EXPECT_EQ(harness.Bytes("QUENDARO.DAT"), data);
  const platform::CellBuffer& calendar = LastCalendarFrame(run);
  EXPECT_EQ(CellLine(calendar, kTodayCell, 1), std::string(10, ' '));
  EXPECT_EQ(CellLine(calendar, kTodayCell, 2), std::string(10, ' '));
}

}  // namespace
}  // namespace program_tests
