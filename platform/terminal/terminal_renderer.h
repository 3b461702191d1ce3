#pragma once
// Turns the 25 x 80 cell buffer into the bytes that make a terminal show it.
//
// Pure: Frame returns bytes and remembers what the terminal shows after them,
// so that the next frame sends only the cells that changed, with short cursor
// moves and a colour change only where the colour differs. The output holds
// only the renderer's own escape sequences and the glyphs of code page 437
// (UTF-8, or 7-bit stand-ins): no byte of a cell ever reaches the terminal as
// itself.
//
// Colours: the DOS attribute (background * 16 + foreground, bit 7 blink) as
// one SGR "0;[5;]fg;bg" of the 16 ANSI colours. Without colours (or when the
// buffer says monochrome) the monochrome mapping is shown with bold, underline,
// blink and reverse.

#include <array>
#include <optional>
#include <string>

#include "platform/cell_buffer.h"

namespace platform {

struct RenderOptions {
  bool utf8 = true;            // glyphs as UTF-8; otherwise 7-bit stand-ins
  bool colour = true;          // the terminal shows colours
  bool linux_console = false;  // cursor shapes by CSI ? n c (it has a half-height block)
};

class TerminalRenderer {
 public:
  explicit TerminalRenderer(RenderOptions options = {}) : options_(options) {}

  // The terminal's size in rows and columns. A change repaints in full; a
  // window smaller than 80 x 25 shows a notice instead of the screen.
  void SetSize(int rows, int cols);
  bool too_small() const { return rows_ < kRows || cols_ < kCols; }

  // Forgets what the terminal shows: the next frame repaints everything (or
  // shows the small window's notice again) and sets the cursor's shape again.
  void Invalidate() {
    valid_ = false;
    notice_shown_ = false;
    cursor_shape_.reset();
  }

  // The bytes for one frame. Empty when nothing changed.
  std::string Frame(const CellBuffer& screen);

 private:
  void FullRepaint(const CellBuffer& screen, std::string& out);
  void MoveTo(int row, int col, const CellBuffer& screen, std::string& out);
  void Cup(int row, int col, std::string& out);
  std::uint8_t Glyph(const Cell& cell) const;
  void SetAttribute(std::uint8_t attr, std::string& out);
  void PutCell(const Cell& cell, std::string& out);
  void PlaceCursor(const Cursor& cursor, std::string& out);
  std::string Notice() const;

  RenderOptions options_;
  int rows_ = kRows;
  int cols_ = kCols;
  bool mono_ = false;  // this frame shows the monochrome mapping

  // What the terminal shows. valid_ false: unknown, repaint all.
  bool valid_ = false;
  bool notice_shown_ = false;
  std::array<Cell, kRows * kCols> shown_{};
  int border_ = 0;
  int at_row_ = 0;  // the terminal's cursor; 0: unknown
  int at_col_ = 0;
  int sgr_ = -1;  // the attribute the last SGR set; -1: unknown
  std::optional<bool> cursor_visible_;
  std::optional<CursorShape> cursor_shape_;
};

}  // namespace platform
