#pragma once
// The calendar screen: a 25 x 80 window at row 1, column 1, cleared yellow on
// black, display border black.
//
//   row 1       ╔══ SUNDAY ══╦═ MONDAY ═╦ ... ═ SATURDAY ═╗   title column (80)
//   rows 2-24   six week rows of day cells, 3 rows x 10 columns each, between
//               inner lines at columns 12, 23, 34, 45, 56, 67 and separator
//               rows 5, 9, 13, 17, 21; grid area black on light grey
//   row 25      F1 help CtlEsc quit Enter select PgUp next month PgDn last month ...
//
// Every day cell holds three fields of one repeat group (6 down, 7 across,
// rows 4 apart, columns 11 apart), indexed by the selected cell: the day
// number (a two-digit picture, row 1 of the cell, cell columns 5-6) and the
// morning and afternoon marker lines (rows 2 and 3, red on light grey). The
// selection bar is a grid field over the same group. The title runs down
// column 80 from row 5 as 14 one-character fields of a second group.

#include <array>

#include "screen/screen_definition.h"
#include "shell/values.h"

namespace calendar {

class CalendarScreen {
 public:
  // `selected_cell` indexes the day cells and is the selection bar's variable;
  // `title_index` indexes the title column. Both must outlive the screen.
  CalendarScreen(quendaro::BYTE* selected_cell, quendaro::BYTE* title_index);
  CalendarScreen(const CalendarScreen&) = delete;
  CalendarScreen& operator=(const CalendarScreen&) = delete;

  const screen::ScreenDefinition& definition() const { return definition_; }

  // The fields the procedure writes, element chosen by the group's index.
  const screen::Item& day_number() const { return items_[kDayNumber]; }
  const screen::Item& morning_marker() const { return items_[kMorning]; }
  const screen::Item& afternoon_marker() const { return items_[kAfternoon]; }
  const screen::Item& title_letter() const { return items_[kTitleLetter]; }

  // Items: frame (2 paints, top border, 7 weekday names, 3 per grid row),
  // 13 legend pieces, the day-cell group with its 3 display fields and the
  // bar, the title group with its field.
  static constexpr int kFrameItems = 2 + 1 + 7 + 3 * 23;
  static constexpr int kLegendItems = 13;
  static constexpr int kDayGroup = kFrameItems + kLegendItems;
  static constexpr int kDayNumber = kDayGroup + 1;
  static constexpr int kMorning = kDayGroup + 2;
  static constexpr int kAfternoon = kDayGroup + 3;
  static constexpr int kBar = kDayGroup + 4;
  static constexpr int kTitleGroup = kDayGroup + 5;
  static constexpr int kTitleLetter = kTitleGroup + 1;
  static constexpr int kItemCount = kTitleLetter + 1;

 private:
  std::array<screen::Item, kItemCount> items_;
  screen::ScreenDefinition definition_;
};

}  // namespace calendar
