/*
 * Builds each frame as a string of escape sequences and glyphs by comparing the buffer with a
 * record of what the terminal already shows. Frame takes one of three paths: the notice for a
 * small window, a full repaint, or the changed cells alone. On the last two, MoveTo and PutCell
 * append bytes and update the record together, and PlaceCursor comes last. The record holds only
 * if the caller sends the returned frames in order and the terminal has autowrap off.
 */
#include "platform/terminal/terminal_renderer.h"

#include "platform/cp437.h"
#include "platform/terminal/monochrome.h"

namespace platform {

namespace {

// DOS colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4).
int Ansi(int dos) { return ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2); }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

// Rows and columns count from 1, the array from 0: row 2, column 1 is index 80.
int Index(int row, int col) { return (row - 1) * kCols + (col - 1); }

}  // namespace

void TerminalRenderer::SetSize(int rows, int cols) {
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  valid_ = false;
  notice_shown_ = false;
}

std::string TerminalRenderer::Frame(const CellBuffer& screen) {
  std::string out;
  if (too_small()) {
    if (!notice_shown_) {
      out = "\x1b[0m\x1b[?25l\x1b[2J" + Notice();
      notice_shown_ = true;
      // The clear wiped the screen, so the recorded cells, colour and position no longer hold.
      valid_ = false;
      sgr_ = -1;
      at_row_ = at_col_ = 0;
      cursor_visible_ = false;
    }
    return out;
  }
  bool mono = !options_.colour || screen.monochrome;
  bool larger = rows_ > kRows || cols_ > kCols;
  // The border can be seen only outside 80 x 25, so a new border colour forces a repaint only in a
  // larger window.
  if (!valid_ || mono != mono_ || (larger && screen.border_colour != border_)) {
    mono_ = mono;
    FullRepaint(screen, out);
  } else {
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        const Cell& cell = screen.at(row, col);
        if (cell == shown_[Index(row, col)]) continue;
        MoveTo(row, col, screen, out);
        PutCell(cell, out);
      }
    }
  }
  PlaceCursor(screen.cursor, out);
  return out;
}

void TerminalRenderer::FullRepaint(const CellBuffer& screen, std::string& out) {
  // Hide the cursor while painting, clear in the border colour (what lies
  // outside 80 x 25 on a larger window), then every cell.
  out += "\x1b[?25l";
  cursor_visible_ = false;
  int border = screen.border_colour & 15;
  if (mono_) {
    out += "\x1b[0m";
  } else {
    out += "\x1b[0;";
    // Border 1 gives 40 + 4 = 44; border 9, its bright form, gives 100 + 4 = 104.
    AppendNumber(out, (border & 8 ? 100 : 40) + Ansi(border & 7));
    out += 'm';
  }
  out += "\x1b[2J";
  border_ = screen.border_colour;
  // The terminal still has the border's colours set; -1 makes the first cell send its own.
  sgr_ = -1;
  at_row_ = at_col_ = 0;
  for (int row = 1; row <= kRows; ++row) {
    MoveTo(row, 1, screen, out);
    for (int col = 1; col <= kCols; ++col) PutCell(screen.at(row, col), out);
  }
  valid_ = true;
  notice_shown_ = false;
}

void TerminalRenderer::MoveTo(int row, int col, const CellBuffer& screen, std::string& out) {
  if (row == at_row_ && col == at_col_) return;
  if (row == at_row_ && at_col_ > 0 && col > at_col_) {
    // Further along the same row: rewriting the unchanged cells between is
    // shorter than a move when they are few and already in the colour set.
    int gap = col - at_col_;
    std::string move = "\x1b[";
    if (gap > 1) AppendNumber(move, gap);
    move += 'C';
    std::string rewrite;
    bool same_colour = true;
    for (int c = at_col_; c < col && same_colour; ++c) {
      const Cell& cell = screen.at(row, c);
      same_colour = cell == shown_[Index(row, c)] && sgr_ == cell.attr;
      AppendGlyph(rewrite, Glyph(cell), options_.utf8);
    }
    // With one-byte glyphs, a gap of 4 costs 4 bytes either way and is rewritten; a gap of 5 is
    // jumped.
    out += same_colour && rewrite.size() <= move.size() ? rewrite : move;
    at_col_ = col;
    return;
  }
  Cup(row, col, out);
}

void TerminalRenderer::Cup(int row, int col, std::string& out) {
  out += "\x1b[";
  // A parameter left out counts as 1, so the top left corner is CSI H and row 10, column 1 is CSI
  // 10 H.
  if (row != 1 || col != 1) AppendNumber(out, row);
  if (col != 1) {
    out += ';';
    AppendNumber(out, col);
  }
  out += 'H';
  at_row_ = row;
  at_col_ = col;
}

void TerminalRenderer::SetAttribute(std::uint8_t attr, std::string& out) {
  if (sgr_ == attr) return;
  sgr_ = attr;
  if (mono_) {
    std::uint8_t m = MonochromeAttribute(attr);
    out += "\x1b[0";
    if (m & 0x08) out += ";1";
    // The mask 0x77 drops bright and blink, so underline and reverse are recognised with either of
    // them set: 0xF0 gives 0;5;7.
    if ((m & 0x77) == 0x01) out += ";4";
    if (m & 0x80) out += ";5";
    if ((m & 0x77) == 0x70) out += ";7";
    out += 'm';
    return;
  }
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  out += "\x1b[0;";
  if (attr & 0x80) out += "5;";
  // For 0x1E, foreground 14 gives 90 + 3 = 93 and background 1 gives 40 + 4 = 44.
  AppendNumber(out, (fg & 8 ? 90 : 30) + Ansi(fg & 7));
  out += ';';
  AppendNumber(out, 40 + Ansi(bg));
  out += 'm';
}

std::uint8_t TerminalRenderer::Glyph(const Cell& cell) const {
  // On a monochrome display a character in its own background is invisible.
  bool invisible = mono_ && (MonochromeAttribute(cell.attr) & 0x77) == 0x00;
  return invisible ? ' ' : cell.ch;
}

void TerminalRenderer::PutCell(const Cell& cell, std::string& out) {
  SetAttribute(cell.attr, out);
  AppendGlyph(out, Glyph(cell), options_.utf8);
  // The cell is recorded at the current position, so MoveTo must have run first: with at_col_ at 0
  // the index would be wrong.
  shown_[Index(at_row_, at_col_)] = cell;
  // With autowrap off the terminal's cursor stays in column 80 after it.
  at_col_ = at_col_ == kCols ? 0 : at_col_ + 1;
}

void TerminalRenderer::PlaceCursor(const Cursor& cursor, std::string& out) {
  bool visible = cursor.shape != CursorShape::kHidden;
  if (!visible) {
    if (cursor_visible_ != false) out += "\x1b[?25l";
    cursor_visible_ = false;
    return;
  }
  int row = cursor.row < 1 ? 1 : cursor.row > kRows ? kRows : cursor.row;
  int col = cursor.col < 1 ? 1 : cursor.col > kCols ? kCols : cursor.col;
  // After column 80 was painted at_col_ is 0, which no clamped column equals, so the move is sent.
  if (row != at_row_ || col != at_col_) Cup(row, col, out);
  if (cursor_shape_ != cursor.shape) {
    bool half = cursor.shape == CursorShape::kHalfBlock;
    if (options_.linux_console) {
      out += half ? "\x1b[?4c" : "\x1b[?2c";  // lower half, underline
    } else {
      out += half ? "\x1b[1 q" : "\x1b[3 q";  // blinking block, blinking underline
    }
    cursor_shape_ = cursor.shape;
  }
  if (cursor_visible_ != true) out += "\x1b[?25h";
  cursor_visible_ = true;
}

std::string TerminalRenderer::Notice() const {
  const std::string lines[] = {
      "Quendaro needs a window of 80 x 25;",
      "this one is " + std::to_string(cols_) + " x " + std::to_string(rows_) + ".",
      "Enlarge it, or press Ctrl-Q to leave.",
  };
  std::string out;
  for (int i = 0; i < 3 && i < rows_; ++i) {
    out += "\x1b[";
    AppendNumber(out, i + 1);
    out += 'H';
    // Cut to the window's width, as without autowrap the excess would pile up in the last column.
    out += lines[i].substr(0, cols_ < 0 ? 0 : static_cast<std::size_t>(cols_));
  }
  return out;
}

}  // namespace platform
