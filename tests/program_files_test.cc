// The whole program over a file set left by earlier runs: the key file
// rebuilt, a missing memo file, a write error while saving.
#include <gtest/gtest.h>

#include "screen/key_codes.h"
#include "tests/program_harness.h"

namespace program_tests {
namespace {

namespace key = screen::key;

constexpr int kTodayCell = 10;  // Monday 21 December 2026

// The keys of a whole run that stores one line under today: 'x' answers the opening screen, Enter
// opens the day, the line is typed and Ctrl-Enter saves it. The tests play it first to leave a
// file set behind for a second run.
std::vector<int> SaveToday(std::string_view line) {
  std::vector<int> keys = {'x', key::kEnter};
  Type(keys, line);
  keys.push_back(key::kCtrlEnter);
  return keys;
}

// The text must fill the row exactly: 30 blanks, 20 characters and 30 blanks make the 80 columns,
// so anything left over from an earlier screen fails the match.
bool ShowsStatusLine(const platform::CellBuffer& frame) {
  if (Row(frame, 25) != std::string(30, ' ') + "REBUILDING KEY FILES" + std::string(30, ' ')) {
    return false;
  }
  // A text match cannot see colour, so the attribute is checked cell by cell, the blanks on both
  // sides included; rows and columns count from 1.
  for (int c = 1; c <= 80; ++c) {
    if (frame.at(25, c).attr != 0x70) return false;
  }
  return true;
}

TEST(WholeProgramFiles, DeletedKeyFileIsRebuiltUnderTheStatusLineAndTheDaysKept) {
  ProgramHarness harness;
  harness.Run(SaveToday("DENTIST"));
  const auto data = harness.Bytes("QUENDARO.DAT");
  const auto key_file = harness.Bytes("QUENDARO.K01");
  harness.Remove("QUENDARO.K01");

  const RunResult run = harness.Run({'x'});
  // An assertion that ends the test, because the next line indexes the first frame.
  ASSERT_FALSE(run.frames.empty());
  EXPECT_TRUE(ShowsStatusLine(run.frames[0]));
  // The next thing shown is the opening screen.
  EXPECT_EQ(Row(run.frames[1], 19).substr(10, 15), " PRESS ANY KEY ");
  EXPECT_EQ(harness.Bytes("QUENDARO.K01"), key_file);  // the same tree, byte for byte
  EXPECT_FALSE(harness.Exists("QUENDARO.KTP"));
  // Only the length is compared here, while the key file must match in full.
  EXPECT_EQ(harness.Bytes("QUENDARO.DAT").size(), data.size());
  // The one saved line has to be counted in the calendar again, now that the key file is a new
  // one.
  EXPECT_EQ(CellLine(LastCalendarFrame(run), kTodayCell, 1), " 1 AM APPT");
}

TEST(WholeProgramFiles, MissingMemoFileIsCreatedWhenNoRemarkIsStored) {
  ProgramHarness harness;
  harness.Run(SaveToday("DENTIST"));
  const auto data = harness.Bytes("QUENDARO.DAT");
  harness.Remove("QUENDARO.MEM");

  const RunResult run = harness.Run({'x', key::kEnter});  // the day is still there
  EXPECT_EQ(run.exit_status, 0);
  // Six bytes is the length without a remark; the next test takes a longer file as proof that one
  // is stored.
  EXPECT_EQ(harness.Bytes("QUENDARO.MEM").size(), 6u);
  EXPECT_EQ(harness.Bytes("QUENDARO.DAT"), data);
  // The sheet is up in only part of the run, so one frame with the line in rows 9 to 24 is enough.
  bool sheet_shows_line = false;
  for (const platform::CellBuffer& frame : run.frames) {
    for (int row = 9; row <= 24; ++row) {
      if (Row(frame, row).find("DENTIST") != std::string::npos) sheet_shows_line = true;
    }
  }
  EXPECT_TRUE(sheet_shows_line);
}

TEST(WholeProgramFiles, MissingMemoFileWithRemarksStoredStopsAndChangesNothing) {
  ProgramHarness harness;
  std::vector<int> keys = {'x', key::kEnter, key::F(5)};  // into the remark box
  Type(keys, "BRING THE X-RAYS");
  keys.push_back(key::F(10));       // the remark taken, back to the lines
  keys.push_back(key::kCtrlEnter);  // save
  harness.Run(keys);
  // Without a stored remark the second run would be the case of the test above, where the file is
  // simply created.
  ASSERT_GT(harness.Bytes("QUENDARO.MEM").size(), 6u);
  const auto data = harness.Bytes("QUENDARO.DAT");
  const auto key_file = harness.Bytes("QUENDARO.K01");
  harness.Remove("QUENDARO.MEM");

  const RunResult run = harness.Run({'x'});
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_NE(run.standard_error.find("QUENDARO.MEM"), std::string::npos) << run.standard_error;
  EXPECT_NE(run.standard_error.find("ERROR CODE:2 FILE NOT FOUND"), std::string::npos)
      << run.standard_error;
  EXPECT_EQ(harness.Bytes("QUENDARO.DAT"), data);
  EXPECT_EQ(harness.Bytes("QUENDARO.K01"), key_file);
  EXPECT_FALSE(harness.Exists("QUENDARO.MEM"));
}

TEST(WholeProgramFiles, WriteErrorWhileSavingStopsTheProgramWithTheHaltReport) {
  // The first run ends before the fault is set, so its record is written normally and gives the
  // state to compare with.
  ProgramHarness harness;
  harness.Run(SaveToday("KEPT"));
  const auto data = harness.Bytes("QUENDARO.DAT");
  const auto key_file = harness.Bytes("QUENDARO.K01");
  // A full disk: the next day's record cannot be appended.
  harness.fault = platform::FaultPlan(platform::FileCall::kWriteAt, 1, platform::Fault::kDiskFull,
                                      /*sticky=*/true, "QUENDARO.DAT");
  // The right arrow moves to a day without a record, so the save has to append one instead of
  // rewriting today's.
  std::vector<int> keys = {'x', key::kRight, key::kEnter};
  Type(keys, "NEVER WRITTEN");
  keys.push_back(key::kCtrlEnter);
  keys.push_back('z');  // the halt report's key
  const RunResult run = harness.Run(keys);

  EXPECT_EQ(run.exit_status, 255);
  EXPECT_FALSE(run.file_open_at_end);
  EXPECT_NE(run.standard_error.find("QUENDARO.DAT"), std::string::npos) << run.standard_error;
  EXPECT_EQ(harness.Bytes("QUENDARO.DAT"), data);
  // An unchanged key file means that no key was left for the record that failed.
  EXPECT_EQ(harness.Bytes("QUENDARO.K01"), key_file);
  EXPECT_EQ(run.screen.cursor.row, 25);
  EXPECT_EQ(run.screen.cursor.col, 1);
}

}  // namespace
}  // namespace program_tests
