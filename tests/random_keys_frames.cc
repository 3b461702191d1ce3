#include "tests/random_keys_frames.h"

namespace random_keys {

namespace {

bool OneOf(int value, std::initializer_list<int> values) {
  for (int v : values) {
    if (v == value) return true;
  }
  return false;
}

// Calendar: the top border with the weekday names, the outer sides, the
// inner lines between the weekday columns, the separator rows between the
// week rows, the gap column and the key legend. The title column 80 and the
// day cells change with the month.
bool CalendarFixed(int row, int col) {
  if (row == 1 || row == 25) return col <= 79;
  if (OneOf(col, {1, 12, 23, 34, 45, 56, 67, 78, 79})) return true;
  return OneOf(row, {5, 9, 13, 17, 21}) && col <= 77;
}

// Day sheet: the frame, the word REMARK, the separator row, the column lines,
// the 48 time labels, the heading's constant text and the key legend. The
// weekday and date fields, the remark box and the lines change.
bool DaySheetFixed(int row, int col) {
  if (row == 1 || row == 8 || row == 25) return true;
  if (col == 1 || col == 80) return true;
  if (row <= 7) return col == 2 || (row == 2 && col >= 21 && col <= 37) ||
                       (row == 2 && (col == 47 || col == 48));
  return OneOf(col, {2, 10, 28, 36, 54, 62}) || (col >= 3 && col <= 9) ||
         (col >= 29 && col <= 35) || (col >= 55 && col <= 61);
}

}  // namespace

bool IsFixedCell(Screen screen, int row, int col) {
  switch (screen) {
    case Screen::kCalendar: return CalendarFixed(row, col);
    case Screen::kDaySheet: return DaySheetFixed(row, col);
    default: return false;
  }
}

std::optional<std::string> FixedCells::Check(Screen screen, const platform::CellBuffer& cells) {
  if (screen != Screen::kCalendar && screen != Screen::kDaySheet) return std::nullopt;
  std::optional<platform::CellBuffer>& first = seen_[screen == Screen::kCalendar ? 0 : 1];
  if (!first) {
    first = cells;
    return std::nullopt;
  }
  for (int row = 1; row <= platform::kRows; ++row) {
    for (int col = 1; col <= platform::kCols; ++col) {
      if (!IsFixedCell(screen, row, col)) continue;
      const std::uint8_t want = first->at(row, col).ch;
      const std::uint8_t got = cells.at(row, col).ch;
      if (want == got) continue;
      return std::string(ScreenName(screen)) + ": row " + std::to_string(row) + ", column " +
             std::to_string(col) + " holds " + std::to_string(got) + " instead of " +
             std::to_string(want);
    }
  }
  return std::nullopt;
}

}  // namespace random_keys
