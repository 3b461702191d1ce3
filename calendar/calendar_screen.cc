/*
 * Builds the fixed description of the full-screen month calendar: a framed grid of six weeks by
 * seven days, a key legend and a vertical title. The border and row lines are computed at compile
 * time from one column rule, so tees, crosses and verticals line up. The constructor turns them
 * into an ordered item list, static parts first and the repeated fields last, and wraps that list
 * in a 25 by 80 window definition. Day and title contents are not set here; only their places,
 * colours and groups are.
 */
#include "calendar/calendar_screen.h"

#include <cassert>
#include <string_view>

#include "calendar/month_grid.h"

namespace calendar {
namespace {

using screen::DisplayField;
using screen::GridField;
using screen::Item;
using screen::Paint;
using screen::Picture;
using screen::PictureField;
using screen::Repeat;
using screen::Text;

// Code page 437 line characters.
constexpr char kVertical = '\xBA';     // ║
constexpr char kHorizontal = '\xCD';   // ═
constexpr char kTopLeft = '\xC9';      // ╔
constexpr char kTopRight = '\xBB';     // ╗
constexpr char kTopTee = '\xCB';       // ╦
constexpr char kCross = '\xCE';        // ╬

constexpr int kFrameRight = 78;  // columns 1-78 hold the frame, 79 the gap, 80 the title
// Each week takes three rows and one separator, so weeks start at rows 2, 6, 10, 14, 18 and 22.
// The row step of 4 in the day Repeat depends on this spacing.
constexpr int kSeparatorRows[] = {5, 9, 13, 17, 21};

// True at columns 12, 23, 34, 45, 56 and 67, leaving seven cells ten columns wide. The range test
// matters: columns 1 and 78 also satisfy the modulo (0 and 77) but belong to the outer frame.
constexpr bool IsInnerColumn(int col) { return col >= 12 && col <= 67 && (col - 1) % 11 == 0; }
constexpr bool IsSeparatorRow(int row) {
  for (int r : kSeparatorRows) {
    if (r == row) return true;
  }
  return false;
}

// Row 1, columns 1-78; the weekday names are written over it.
constexpr std::array<char, kFrameRight> kTopBorder = [] {
  std::array<char, kFrameRight> line{};
  for (int col = 1; col <= kFrameRight; ++col) {
    line[col - 1] = col == 1 ? kTopLeft
                    : col == kFrameRight ? kTopRight
                    : IsInnerColumn(col) ? kTopTee
                                         : kHorizontal;
  }
  return line;
}();

// Columns 2-77 of a week row line and of a separator row.
template <char kFill, char kAtInner>
constexpr std::array<char, kFrameRight - 2> kInnerLine = [] {
  std::array<char, kFrameRight - 2> line{};
  for (int col = 2; col < kFrameRight; ++col) line[col - 2] = IsInnerColumn(col) ? kAtInner : kFill;
  return line;
}();

// The result only points at the characters, so it must be given arrays with static storage, as the
// constants here are. The length comes from the array, since no terminator is stored.
constexpr std::string_view View(const auto& chars) { return {chars.data(), chars.size()}; }

constexpr std::string_view kWeekRowLine = View(kInnerLine<' ', kVertical>);
constexpr std::string_view kSeparatorLine = View(kInnerLine<kHorizontal, kCross>);

struct Placed {
  int col;
  std::string_view text;
};

constexpr Placed kWeekdayNames[] = {
    {4, "SUNDAY"},    {15, "MONDAY"}, {25, "TUESDAY"},  {36, "WEDNESDAY"},
    {47, "THURSDAY"}, {59, "FRIDAY"}, {69, "SATURDAY"},
};

// Row 25: the keys in yellow on magenta, their words in yellow on blue.
constexpr int kKeyColour = 0x5E;
constexpr int kWordColour = 0x1E;
struct LegendPiece {
  int col;
  int colour;
  std::string_view text;
};
// The pieces abut and fill row 25 from column 1 to 80, so changing a text's length means moving
// every piece after it.
constexpr LegendPiece kLegend[] = {
    {1, kKeyColour, "F1"},      {3, kWordColour, " help "},
    {9, kKeyColour, "CtlEsc"},  {15, kWordColour, " quit "},
    {21, kKeyColour, "Enter"},  {26, kWordColour, " select "},
    {34, kKeyColour, "PgUp"},   {38, kWordColour, " next month "},
    {50, kKeyColour, "PgDn"},   {54, kWordColour, " last month "},
    {66, kKeyColour, "CtlPgUp"}, {73, kWordColour, " "},
    {74, kKeyColour, "CtlPgDn"},
};

constexpr int kFrameColour = 0x0E;   // yellow on black
constexpr int kGridColour = 0x70;    // black on light grey
constexpr int kMarkerColour = 0x74;  // red on light grey
constexpr int kNameColour = 0x6F;    // white on brown
constexpr int kTitleColour = 0x1E;   // yellow on blue
constexpr int kBarColour = 0x0E;     // yellow on black

constexpr int kDayGroupNumber = 1;
constexpr int kTitleGroupNumber = 2;

}  // namespace

CalendarScreen::CalendarScreen(quendaro::BYTE* selected_cell, quendaro::BYTE* title_index) {
  int n = 0;
  // Appends without a bounds check; items_ must have room for all 99 items added below.
  auto add = [&](const Item& item) { items_[static_cast<std::size_t>(n++)] = item; };

  add(Paint(2, 2, 23, 76, kGridColour));
  add(Paint(1, 80, 24, 1, kTitleColour));
  add(Text(1, 1, kFrameColour, View(kTopBorder)));
  for (const Placed& name : kWeekdayNames) add(Text(1, name.col, kNameColour, name.text));
  for (int row = 2; row <= 24; ++row) {
    const bool separator = IsSeparatorRow(row);
    add(Text(row, 1, kFrameColour, separator ? "\xCC" : "\xBA"));                 // ╠ ║
    add(Text(row, 2, kGridColour, separator ? kSeparatorLine : kWeekRowLine));
    add(Text(row, kFrameRight, kFrameColour, separator ? "\xB9" : "\xBA"));      // ╣ ║
  }
  for (const LegendPiece& piece : kLegend) add(Text(25, piece.col, piece.colour, piece.text));

  // Steps 4 rows and 11 columns per cell, so the day number placed at row 2, column 6 lands at row
  // 6, column 17 for Monday of the second week.
  add(Repeat(kWeekRows, kWeekdays, 4, 11, selected_cell));
  add(PictureField(2, 6, Picture::kTwoDigit, kGridColour, kDayGroupNumber));
  add(DisplayField(3, 2, kMarkerWidth, kMarkerColour, kDayGroupNumber));
  add(DisplayField(4, 2, kMarkerWidth, kMarkerColour, kDayGroupNumber));
  add(GridField(2, 2, 3, 10, kBarColour, "CALENDAR", selected_cell, /*wrap=*/true,
                kDayGroupNumber));
  // Steps one row down and no columns, so the one-character field at row 5, column 80 spells the
  // title downwards.
  add(Repeat(kTitleLength, 1, 1, 0, title_index));
  add(DisplayField(5, 80, 1, kTitleColour, kTitleGroupNumber));

  assert(n == kItemCount);
  definition_ = screen::Window(25, 80, 1, 1, kFrameColour, /*border=*/0, "", items_);
}

}  // namespace calendar
