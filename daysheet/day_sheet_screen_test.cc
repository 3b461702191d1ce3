/*
 * Opens the day sheet on the headless rig and compares what it draws, cell by cell, with expected
 * text and colours. The one key typed is Ctrl-Esc, so the sheet draws itself, reads that key and
 * returns without saving. The rig copies the screen just before each key read, and the tests look
 * at the first copy rather than at the live screen.
 */
#include "daysheet/day_sheet_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "daysheet/day_sheet_rig.h"

namespace daysheet {
namespace {

using testing::Rig;
namespace key = screen::key;

std::string Repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
const std::string kBlank17(17, ' ');

// The sheet as it stands when it waits for the first key.
const platform::CellBuffer& Opened(Rig& rig, quendaro::LONG day) {
  // Slot 23 sets the clock to 22 * 30 = 660 minutes, 11:00, which the sheet turns back into slot
  // 23: row 9 + 22 % 16 = 15, column 37.
  rig.Open(day, 23, {key::kCtrlEsc});
  // Copy 0 belongs to the rig's first read, so each opened sheet needs its own rig. The reference
  // points into a vector and is good only until the next key read or the rig's end.
  return rig.keys.screens.at(0);
}

TEST(DaySheetScreen, FrameHeadingLabelsAndLegendCellForCell) {
  Rig rig;
  const platform::CellBuffer& s = Opened(rig, testing::kMonday21Dec2026);

  EXPECT_EQ(s.RowText(1), "\xC9" + Repeat("\xCD", 78) + "\xBB");
  EXPECT_EQ(s.RowText(2), "\xBAR" + std::string(18, ' ') +
                              "APPOINTMENTS FOR    MONDAY, DEC 21,2026" + std::string(20, ' ') +
                              "\xBA");
  for (int row = 3; row <= 7; ++row) {
    // Row 2 has the R beside the heading, so row 3 starts at index 1, the E.
    EXPECT_EQ(s.RowText(row), "\xBA" + std::string(1, "REMARK"[row - 2]) + std::string(77, ' ') +
                                  "\xBA");
  }
  EXPECT_EQ(s.RowText(8), "\xC7" + Repeat("\xC4", 26) + "\xC2" + Repeat("\xC4", 4) +
                              " 48 HALF HOURS " + Repeat("\xC4", 6) + "\xC2" + Repeat("\xC4", 25) +
                              "\xB6");
  const auto grid_row = [&](const char* a, const char* b, const char* c) {
    return "\xBA " + std::string(a) + " " + kBlank17 + "\xB3" + b + " " + kBlank17 + "\xB3" + c +
           " " + kBlank17 + "\xBA";
  };
  EXPECT_EQ(s.RowText(9), grid_row("12:00AM", " 8:00AM", " 4:00PM"));
  EXPECT_EQ(s.RowText(10), grid_row("12:30AM", " 8:30AM", " 4:30PM"));
  EXPECT_EQ(s.RowText(11), grid_row(" 1:00AM", " 9:00AM", " 5:00PM"));
  EXPECT_EQ(s.RowText(16), grid_row(" 3:30AM", "11:30AM", " 7:30PM"));
  EXPECT_EQ(s.RowText(17), grid_row(" 4:00AM", "12:00PM", " 8:00PM"));
  EXPECT_EQ(s.RowText(24), grid_row(" 7:30AM", " 3:30PM", "11:30PM"));
  EXPECT_EQ(s.RowText(25),
            "F1 help F5 Remark F10 Save Remark F3 Print  CTRL ENT Done + Save   CTRL ESC Quit");

  // Colours.
  struct Area {
    int row, col, rows, cols, attr;
  };
  // The areas cover rows 1-24 completely; the middle column's lines are split around row 15, which
  // has the edit colour.
  const Area areas[] = {
      {1, 1, 1, 80, 0x4E},   {2, 1, 1, 20, 0x4E},  {2, 21, 1, 44, 0x4F}, {2, 65, 1, 16, 0x4E},
      {3, 1, 5, 3, 0x4E},    {3, 4, 5, 75, 0x1E},  {3, 79, 5, 2, 0x4E},  {8, 1, 1, 80, 0x4E},
      {9, 1, 16, 10, 0x4E},  {9, 28, 16, 9, 0x4E}, {9, 54, 16, 9, 0x4E}, {9, 80, 16, 1, 0x4E},
      {9, 11, 16, 17, 0x5F}, {9, 37, 6, 17, 0x5F}, {16, 37, 9, 17, 0x5F}, {9, 63, 16, 17, 0x5F},
      {15, 37, 1, 17, 0x70},  // slot 23, where the cursor starts at 10:50
  };
  for (const Area& a : areas) {
    for (int r = a.row; r < a.row + a.rows; ++r) {
      for (int c = a.col; c < a.col + a.cols; ++c) {
        ASSERT_EQ(s.at(r, c).attr, a.attr) << "row " << r << " col " << c;
      }
    }
  }
  // Each colour holds up to the next entry's column; the entry at 81 only closes the last run, at
  // column 80.
  const std::pair<int, int> legend[] = {
      {1, 0x2F},  {3, 0x1E},  {9, 0x2F},  {11, 0x1E}, {19, 0x2F}, {22, 0x1F}, {23, 0x1E},
      {35, 0x2F}, {37, 0x1E}, {45, 0x2F}, {53, 0x1F}, {54, 0x1E}, {68, 0x2F}, {76, 0x1F},
      {77, 0x1E}, {81, 0},
  };
  for (std::size_t i = 0; i + 1 < std::size(legend); ++i) {
    for (int c = legend[i].first; c < legend[i + 1].first; ++c) {
      EXPECT_EQ(s.at(25, c).attr, legend[i].second) << "legend col " << c;
    }
  }
}

TEST(DaySheetScreen, WeekdayAndDateOfTheHeading) {
  struct Case {
    quendaro::LONG day;
    const char* heading;  // row 2 from column 38, 22 cells
  };
  // The day number modulo 7 picks the weekday, 0 being Sunday: 82538 = 7 * 11791 + 1, a Monday.
  const Case cases[] = {
      {82538, "   MONDAY, DEC 21,2026"},
      {82540, "WEDNESDAY, DEC 23,2026"},
      {82522, " SATURDAY, DEC  5,2026"},
      {4, " THURSDAY, JAN  1,1801"},
      {109211, " THURSDAY, DEC 31,2099"},
  };
  for (const Case& c : cases) {
    Rig rig;
    const std::string row = Opened(rig, c.day).RowText(2);
    // Offset 37 is column 38; the 22 cells are 9 of weekday, 2 of comma and blank, 11 of date.
    EXPECT_EQ(row.substr(37, 22), c.heading) << c.day;
  }
}

}  // namespace
}  // namespace daysheet
