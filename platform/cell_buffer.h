#pragma once
// The text screen as the machine holds it: 25 rows by 80 columns, each cell a
// code-page-437 character and an attribute byte (background * 16 + foreground,
// bit 7 blink), plus the hardware cursor and the display border colour.
//
// This is the model that the screen engine writes and that a Display shows;
// rows and columns count from 1, as everywhere in the program.

#include <array>
#include <cstdint>
#include <string>

namespace platform {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Insert mode shows a half-height block (scan lines 4-7), overwrite mode an
// underline (scan lines 6-7); at all other times the cursor is hidden.
enum class CursorShape : std::uint8_t { kHidden, kUnderline, kHalfBlock };

struct Cursor {
  int row = 1;
  int col = 1;
  CursorShape shape = CursorShape::kHidden;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

class CellBuffer {
 public:
  // Row 1..25, column 1..80. Out-of-range places are the caller's bug.
  Cell& at(int row, int col) { return cells_[Index(row, col)]; }
  const Cell& at(int row, int col) const { return cells_[Index(row, col)]; }

  // The 80 characters of a row, as bytes (code page 437).
  std::string RowText(int row) const;

  Cursor cursor;
  int border_colour = 0;    // 0-15, the overscan colour
  bool monochrome = false;  // the video-mode byte says 80 x 25 black-and-white

  const std::array<Cell, kRows * kCols>& cells() const { return cells_; }

 private:
  static int Index(int row, int col) { return (row - 1) * kCols + (col - 1); }
  std::array<Cell, kRows * kCols> cells_{};
};

}  // namespace platform
