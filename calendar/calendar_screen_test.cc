// The calendar screen as drawn when it opens, cell for cell.
#include "calendar/calendar_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "screen/test_rig.h"

namespace calendar {
namespace {

// The frame in plain characters: < ╔  > ╗  ^ ╦  [ ╠  ] ╣  + ╬  = ═  | ║
std::string Cp437(std::string_view art) {
  // Built once, on the first call. Characters without an entry pass through unchanged, so weekday
  // names and blanks can stand in the art as they are.
  static const std::map<char, char> kLines = {{'<', '\xC9'}, {'>', '\xBB'}, {'^', '\xCB'},
                                              {'[', '\xCC'}, {']', '\xB9'}, {'+', '\xCE'},
                                              {'=', '\xCD'}, {'|', '\xBA'}};
  std::string out(art);
  for (char& ch : out) {
    if (auto it = kLines.find(ch); it != kLines.end()) ch = it->second;
  }
  return out;
}

// Frame columns 1-78, then two blanks: the gap column 79 and the title column 80.
const char* const kTopRow =
    "<==SUNDAY==^==MONDAY==^=TUESDAY==^=WEDNESDAY^=THURSDAY=^==FRIDAY==^=SATURDAY=>  ";
const char* const kWeekRow =
    "|          |          |          |          |          |          |          |  ";
const char* const kSeparatorRow =
    "[==========+==========+==========+==========+==========+==========+==========]  ";
const char* const kLegendRow =
    "F1 help CtlEsc quit Enter select PgUp next month PgDn last month CtlPgUp CtlPgDn";

// The calendar screen opened on the headless devices.
struct Opened {
  // Runs after all the members below are built, so the engine and the screen definition already
  // exist here.
  Opened() { rig.engine.OPEN_SCREEN(calendar.definition()); }
  screen::testing::Rig rig;
  quendaro::BYTE selected = 1;
  quendaro::BYTE title_index = 1;
  // Declared after the two indexes because it keeps their addresses: they must exist before it and
  // outlive it.
  CalendarScreen calendar{&selected, &title_index};
};

TEST(CalendarScreen, FrameNamesAndLegendCellForCell) {
  Opened opened;
  const screen::testing::Rig& rig = opened.rig;

  // Guards the hand-typed art: a row of the wrong width would make the comparisons below
  // misleading.
  ASSERT_EQ(std::string(kTopRow).size(), 80u);
  ASSERT_EQ(std::string(kLegendRow).size(), 80u);
  EXPECT_EQ(rig.cells.RowText(1), Cp437(kTopRow));
  for (int row = 2; row <= 24; ++row) {
    const bool separator = row == 5 || row == 9 || row == 13 || row == 17 || row == 21;
    EXPECT_EQ(rig.cells.RowText(row), Cp437(separator ? kSeparatorRow : kWeekRow)) << row;
  }
  EXPECT_EQ(rig.cells.RowText(25), kLegendRow);
  EXPECT_EQ(rig.cells.border_colour, 0);

  // Colours, area by area as the layout gives them.
  int expected[26][81];
  // Later fills overwrite earlier ones, so the calls go from the whole window down to details. The
  // first call covers all 25 x 80 cells, which leaves no compared element uninitialised.
  auto fill = [&](int row, int col, int rows, int cols, int attr) {
    for (int r = row; r < row + rows; ++r)
      for (int c = col; c < col + cols; ++c) expected[r][c] = attr;
  };
  fill(1, 1, 25, 80, 0x0E);  // window, outer sides, top border, gap column
  fill(2, 2, 23, 76, 0x70);  // grid area, inner lines, separators
  // Each name is coloured without the lines around it. Its length runs to the next frame
  // character: MONDAY starts at column 15, offset 14, and the next = is at offset 20, giving 6.
  // WEDNESDAY fills its column and stops at ^.
  for (int col : {4, 15, 25, 36, 47, 59, 69}) {
    const int length = std::string(kTopRow).find_first_of("=^>", col - 1) - (col - 1);
    fill(1, col, 1, length, 0x6F);
  }
  fill(1, 80, 24, 1, 0x1E);  // title column
  for (int r = 0; r < 6; ++r)  // the two marker lines of every day cell
    for (int c = 0; c < 7; ++c) fill(3 + 4 * r, 2 + 11 * c, 2, 10, 0x74);
  // The pieces abut, each starting where the last ends (1 + 2 = 3, 3 + 6 = 9), and the final one
  // ends at column 80. The blanks around a description belong to its piece.
  struct Piece {
    int col, length, attr;
  } const legend[] = {{1, 2, 0x5E},   {3, 6, 0x1E},   {9, 6, 0x5E},   {15, 6, 0x1E},
                      {21, 5, 0x5E},  {26, 8, 0x1E},  {34, 4, 0x5E},  {38, 12, 0x1E},
                      {50, 4, 0x5E},  {54, 12, 0x1E}, {66, 7, 0x5E},  {73, 1, 0x1E},
                      {74, 7, 0x5E}};
  for (const Piece& piece : legend) fill(25, piece.col, 1, piece.length, piece.attr);

  // Cell 1 is selected, yet its day row is expected in the plain grid colour: opening the screen
  // alone does not show the bar.
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      EXPECT_EQ(rig.Attr(row, col), expected[row][col]) << "row " << row << " col " << col;
    }
  }
}

TEST(CalendarScreen, DayFieldsFollowTheCellNumbersDownTheColumns) {
  Opened opened;
  screen::testing::Rig& rig = opened.rig;
  quendaro::BYTE& selected = opened.selected;
  quendaro::BYTE& title_index = opened.title_index;
  const CalendarScreen& calendar = opened.calendar;

  // Row is 2 + 4 * ((cell - 1) mod 6), column 2 + 11 * ((cell - 1) div 6). Cell 23 gives 22 mod 6
  // = 4 and 22 div 6 = 3, so row 18, column 35.
  struct Case {
    int cell, row, col;  // the cell's top-left corner
  } const cases[] = {{1, 2, 2}, {6, 22, 2}, {7, 2, 13}, {23, 18, 35}, {42, 22, 68}};
  for (const Case& c : cases) {
    // Must come before the writes, since the fields find their cell through this variable.
    selected = static_cast<quendaro::BYTE>(c.cell);
    rig.engine.Put(calendar.day_number(), 7.0);
    rig.engine.Put(calendar.morning_marker(), "MORNING");
    rig.engine.Put(calendar.afternoon_marker(), "AFTERNOON");
    EXPECT_EQ(rig.Text(c.row, c.col, 10), "     7    ") << c.cell;
    EXPECT_EQ(rig.Text(c.row + 1, c.col, 10), "MORNING   ") << c.cell;
    EXPECT_EQ(rig.Text(c.row + 2, c.col, 10), "AFTERNOON ") << c.cell;
    EXPECT_EQ(rig.engine.GetNumber(calendar.day_number()), 7.0);
  }
  // The title column: element i at row 4 + i of column 80.
  for (title_index = 1; title_index <= 14; ++title_index) {
    // The loop counter is itself the group's index, so each letter lands in its own element, B in
    // the first to O in the fourteenth.
    rig.engine.Put(calendar.title_letter(), std::string(1, static_cast<char>('A' + title_index)));
  }
  for (int i = 1; i <= 14; ++i) EXPECT_EQ(rig.cells.at(4 + i, 80).ch, 'A' + i) << i;
  // The rows just above and below the 14 elements stay blank.
  EXPECT_EQ(rig.cells.at(4, 80).ch, ' ');
  EXPECT_EQ(rig.cells.at(19, 80).ch, ' ');
}

}  // namespace
}  // namespace calendar
