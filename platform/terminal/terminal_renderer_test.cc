/*
 * Tests the renderer in two ways: some cases compare the exact bytes of a frame, others feed the
 * bytes to a small terminal emulation and compare the resulting picture with the buffer. The
 * second way, through TerminalModel and ExpectShows, does not depend on which moves the renderer
 * chose. The model keeps its grid, pen and cursor between calls, as a terminal does, so frames
 * must be fed in the order they were built. Primed starts a case after the first full repaint, so
 * that the next frame holds changes only.
 */
#include "platform/terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/monochrome.h"

namespace platform {
namespace {

// A small terminal that understands exactly the sequences a renderer may
// send, and fails the test on anything else (a stray control, an unknown
// sequence). Autowrap is off, as the terminal layer sets it.
class TerminalModel {
 public:
  struct Cell {
    char32_t ch = U' ';
    int fg = -1, bg = -1;  // -1: the terminal's default
    bool bold = false, underline = false, blink = false, reverse = false;
  };

  TerminalModel(int rows, int cols) : rows_(rows), cols_(cols), grid_(rows * cols) {}

  // Escape and Glyph return the index of the next unread byte. Each step goes forward by at least
  // one byte, even after a failure, so the loop ends on any input.
  void Feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = Escape(bytes, i);
      } else if (b < 0x20 || b == 0x7F) {
        ADD_FAILURE() << "control byte " << int{b} << " at " << i;
        ++i;
      } else {
        i = Glyph(bytes, i);
      }
    }
  }

  const Cell& at(int row, int col) const { return grid_[(row - 1) * cols_ + col - 1]; }
  int row = 1, col = 1;
  bool cursor_visible = true;
  std::string cursor_style;  // the last DECSCUSR or console cursor sequence

 private:
  std::size_t Escape(const std::string& s, std::size_t i) {
    if (i + 1 >= s.size() || s[i + 1] != '[') {
      ADD_FAILURE() << "unexpected escape at " << i;
      return i + 1;
    }
    std::size_t j = i + 2;
    // The bytes 0x20 to 0x3F include the digits, the semicolon, the question mark and the space,
    // so "?25" and "1 " are gathered whole; the first byte outside that range ends the sequence.
    std::string params;
    while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x3F) params += s[j++];
    if (j >= s.size()) {
      ADD_FAILURE() << "sequence cut short";
      return j;
    }
    char final_byte = s[j];
    Csi(params, final_byte);
    return j + 1;
  }

  static std::vector<int> Numbers(const std::string& p) {
    // Starts with one 0, so a missing number reads as 0: an empty string gives {0}, "5;7" gives
    // {5, 7}. Other characters, such as the question mark, are skipped.
    std::vector<int> n{0};
    for (char c : p) {
      if (c == ';') {
        n.push_back(0);
      } else if (c >= '0' && c <= '9') {
        n.back() = n.back() * 10 + (c - '0');
      }
    }
    return n;
  }

  void Csi(const std::string& p, char f) {
    std::vector<int> n = Numbers(p);
    if (f == 'H' && p.find_first_not_of("0123456789;") == std::string::npos) {
      // Both 0 and a missing number mean 1 here: CSI H goes to row 1, column 1, and CSI 10 H to
      // row 10, column 1.
      row = std::max(1, n[0]);
      col = n.size() > 1 ? std::max(1, n[1]) : 1;
    } else if (f == 'C' && p.find_first_not_of("0123456789") == std::string::npos) {
      col = std::min(cols_, col + std::max(1, n[0]));
    } else if (f == 'J' && p == "2") {
      // Clearing fills the grid with the pen's background, which is how the renderer colours the
      // border.
      for (Cell& c : grid_) c = Cell{U' ', -1, pen_.bg};
    } else if (f == 'm' && p.find_first_not_of("0123456789;") == std::string::npos) {
      for (int v : n) Sgr(v);
    } else if ((f == 'h' || f == 'l') && p == "?25") {
      cursor_visible = f == 'h';
    } else if (f == 'q' && (p == "1 " || p == "3 ")) {
      // The parameter keeps its space, so the stored style reads "1 q" or "3 q", as ExpectShows
      // compares it.
      cursor_style = p + "q";
    } else if (f == 'c' && (p == "?4" || p == "?2")) {
      cursor_style = p + "c";
    } else {
      ADD_FAILURE() << "unknown sequence CSI " << p << f;
    }
  }

  void Sgr(int v) {
    if (v == 0) {
      pen_ = Cell{};
    } else if (v == 1) {
      pen_.bold = true;
    } else if (v == 4) {
      pen_.underline = true;
    } else if (v == 5) {
      pen_.blink = true;
    } else if (v == 7) {
      pen_.reverse = true;
    } else if (v >= 30 && v <= 37) {
      pen_.fg = v - 30;
    } else if (v >= 90 && v <= 97) {
      // Bright colours are kept as 8 to 15, the numbering of kAnsiOfDos: SGR 93 becomes 11.
      pen_.fg = v - 90 + 8;
    } else if (v >= 40 && v <= 47) {
      pen_.bg = v - 40;
    } else if (v >= 100 && v <= 107) {
      pen_.bg = v - 100 + 8;
    } else {
      ADD_FAILURE() << "unknown SGR " << v;
    }
  }

  std::size_t Glyph(const std::string& s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    // The shift leaves the lead byte's payload bits: for three bytes 0x3F >> 2 is 0x0F. E2 98 BA
    // then gives 0x2, 0x98 and finally 0x263A.
    char32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (cp >= 0x80 && cp <= 0x9F) ADD_FAILURE() << "C1 control at " << i;
    Cell c = pen_;
    c.ch = cp;
    grid_[(row - 1) * cols_ + col - 1] = c;
    if (col < cols_) ++col;  // autowrap off: the last column keeps the cursor
    return i + len;
  }

  int rows_, cols_;
  std::vector<Cell> grid_;
  // The attributes for the next glyph. Its ch stays blank; Glyph fills that in on a copy.
  Cell pen_;
};

// DOS colour number to ANSI colour number, written out.
constexpr int kAnsiOfDos[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Checks every cell and the cursor of the model against the buffer.
void ExpectShows(const TerminalModel& term, const CellBuffer& buffer, const char* when) {
  int wrong = 0;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const Cell& want = buffer.at(r, c);
      const TerminalModel::Cell& got = term.at(r, c);
      bool ok = got.ch == Cp437ToUnicode(want.ch) && got.fg == kAnsiOfDos[want.attr & 15] &&
                got.bg == kAnsiOfDos[(want.attr >> 4) & 7] &&
                got.blink == ((want.attr & 0x80) != 0);
      // At most three wrong cells are reported, so that one shifted frame does not flood the log.
      if (!ok && ++wrong <= 3) ADD_FAILURE() << when << ": cell " << r << "," << c;
    }
  }
  bool visible = buffer.cursor.shape != CursorShape::kHidden;
  EXPECT_EQ(term.cursor_visible, visible) << when;
  // A hidden cursor may stand anywhere, since the renderer sends no move for it.
  if (visible) {
    EXPECT_EQ(term.row, buffer.cursor.row) << when;
    EXPECT_EQ(term.col, buffer.cursor.col) << when;
    EXPECT_EQ(term.cursor_style, buffer.cursor.shape == CursorShape::kHalfBlock ? "1 q" : "3 q")
        << when;
  }
}

// A renderer that has sent its first frame of a blank screen.
struct Primed {
  TerminalRenderer renderer;
  CellBuffer buffer;
  explicit Primed(RenderOptions options = {}) : renderer(options) { renderer.Frame(buffer); }
};

TEST(TerminalRenderer, ExactBytesForSmallChanges) {
  // After Primed the cursor's position is unknown and the colour is that of the blank cells, 0x07.
  // So each case begins with an absolute move, and only another attribute adds an SGR.
  struct {
    const char* what;
    int row, col;
    Cell cell;
    std::string bytes;
  } cases[] = {
      {"a character", 3, 5, {'X', 0x07}, "\x1b[3;5HX"},
      {"a colour", 3, 5, {'X', 0x1E}, "\x1b[3;5H\x1b[0;93;44mX"},
      {"blink", 1, 1, {'X', 0xAF}, "\x1b[H\x1b[0;5;97;42mX"},
      {"red is ANSI 1, cyan 6", 25, 80, {' ', 0x34}, "\x1b[25;80H\x1b[0;31;46m "},
      {"a glyph below 0x20", 10, 1, {0x01, 0x07}, "\x1b[10H\u263A"},
      {"DEL's glyph", 10, 2, {0x7F, 0x07}, "\x1b[10;2H\u2302"},
  };
  for (const auto& c : cases) {
    Primed p;
    p.buffer.at(c.row, c.col) = c.cell;
    EXPECT_EQ(p.renderer.Frame(p.buffer), c.bytes) << c.what;
    EXPECT_EQ(p.renderer.Frame(p.buffer), "") << c.what << ": nothing changed";
  }
}

TEST(TerminalRenderer, MovesAlongARowShortly) {
  Primed p;
  p.buffer.at(4, 10).ch = 'a';
  p.buffer.at(4, 12).ch = 'b';  // one unchanged blank between: rewritten
  p.buffer.at(4, 30).ch = 'c';  // far: a forward move
  p.buffer.at(5, 1).ch = 'd';
  // After the a, the cursor is in column 11: one blank costs 1 byte against 3 for CSI C. After the
  // b it is in column 13, and the 17 blanks up to column 30 cost more than the 5 bytes of CSI 17
  // C. A new row needs an absolute move.
  EXPECT_EQ(p.renderer.Frame(p.buffer), "\x1b[4;10Ha b\x1b[17Cc\x1b[5Hd");
}

TEST(TerminalRenderer, SelectionBarMoveIsSmall) {
  Primed p;
  auto paint = [&](int col, std::uint8_t attr) {
    for (int c = col; c < col + 10; ++c) p.buffer.at(8, c).attr = attr;
  };
  paint(11, 0x70);
  p.renderer.Frame(p.buffer);
  paint(11, 0x07);
  paint(21, 0x70);
  std::string bytes = p.renderer.Frame(p.buffer);
  // The old and the new bar touch, so 20 changed cells need one move and two colour changes.
  EXPECT_EQ(bytes, "\x1b[8;11H\x1b[0;37;40m          \x1b[0;30;47m          ");
}

TEST(TerminalRenderer, EveryByteInOneFrameSendsNoControlOfItsOwn) {
  for (bool utf8 : {true, false}) {
    TerminalRenderer renderer({.utf8 = utf8});
    CellBuffer buffer;
    // Each value serves as both character and attribute, 80 to a row: 200 lands in row 3, column
    // 41.
    for (int i = 0; i < 256; ++i)
      buffer.at(1 + i / 80, 1 + i % 80) = {static_cast<std::uint8_t>(i),
                                           static_cast<std::uint8_t>(i)};
    std::string bytes = renderer.Frame(buffer);
    // Every ESC starts one of the renderer's CSI sequences; no other C0, no DEL.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, bytes.size());
        EXPECT_EQ(bytes[i + 1], '[');
      } else {
        EXPECT_GE(b, 0x20) << i;
        EXPECT_NE(b, 0x7F) << i;
        if (!utf8) {
          EXPECT_LT(b, 0x7F) << "7-bit output at " << i;
        }
      }
    }
    if (utf8) {
      TerminalModel term(kRows, kCols);
      term.Feed(bytes);  // fails on C1 code points and unknown sequences
      ExpectShows(term, buffer, "every byte");
    }
  }
}

TEST(TerminalRenderer, MonochromeShowsTheMappingWithoutColours) {
  struct {
    std::uint8_t attr;
    std::string sgr;
  } cases[] = {
      {0x17, "\x1b[0m"},     {0x1F, "\x1b[0;1m"},   {0x70, "\x1b[0;7m"}, {0x01, "\x1b[0;4m"},
      {0x09, "\x1b[0;1;4m"}, {0xF0, "\x1b[0;5;7m"}, {0x4E, "\x1b[0;1m"}, {0x7F, "\x1b[0;1;7m"},
  };
  // A terminal without colours and a monochrome buffer each select the mapping; each is tried with
  // the other off.
  for (bool no_colour_terminal : {true, false}) {
    for (const auto& c : cases) {
      Primed p({.colour = !no_colour_terminal});
      p.buffer.monochrome = !no_colour_terminal;
      // With a monochrome buffer, Primed has painted in colour before the flag was set. This frame
      // takes up the full repaint that the switch causes, so the next one holds a single cell.
      p.renderer.Frame(p.buffer);
      p.buffer.at(2, 2) = {'M', c.attr};
      EXPECT_EQ(p.renderer.Frame(p.buffer), "\x1b[2;2H" + c.sgr + "M") << int{c.attr};
    }
  }
  // A character in its own background cannot be seen.
  Primed p({.colour = false});
  p.buffer.at(2, 2) = {'M', 0x44};
  // 0x44 maps to 0x00: nothing is added to the reset, and a blank goes out in place of the M.
  EXPECT_EQ(p.renderer.Frame(p.buffer), "\x1b[2;2H\x1b[0m ");
}

TEST(TerminalRenderer, CursorShapesAndHiding) {
  struct {
    RenderOptions options;
    CursorShape shape;
    std::string bytes;
  } cases[] = {
      {{}, CursorShape::kHalfBlock, "\x1b[5;7H\x1b[1 q\x1b[?25h"},
      {{}, CursorShape::kUnderline, "\x1b[5;7H\x1b[3 q\x1b[?25h"},
      {{.linux_console = true}, CursorShape::kHalfBlock, "\x1b[5;7H\x1b[?4c\x1b[?25h"},
      {{.linux_console = true}, CursorShape::kUnderline, "\x1b[5;7H\x1b[?2c\x1b[?25h"},
  };
  for (const auto& c : cases) {
    Primed p(c.options);
    p.buffer.cursor = {5, 7, c.shape};
    EXPECT_EQ(p.renderer.Frame(p.buffer), c.bytes);
    p.buffer.cursor.col = 8;
    // The shape and the visibility are already on record, so only the move is sent.
    EXPECT_EQ(p.renderer.Frame(p.buffer), "\x1b[5;8H");
    p.buffer.cursor.shape = CursorShape::kHidden;
    EXPECT_EQ(p.renderer.Frame(p.buffer), "\x1b[?25l");
  }
}

TEST(TerminalRenderer, RandomFramesAlwaysShowTheBuffer) {
  // The fixed seed gives the same frames on each run, so a failure can be repeated.
  std::mt19937 random(7);
  TerminalRenderer renderer;
  TerminalModel term(kRows, kCols);
  CellBuffer buffer;
  std::uint8_t attrs[] = {0x07, 0x70, 0x1E, 0x4F, 0x8A, 0x30, 0xF1};
  for (int frame = 0; frame < 300; ++frame) {
    // Every tenth frame changes 400 runs of cells; the others change 0 to 11, which leaves gaps
    // for the short moves along a row.
    int changes = frame % 10 == 0 ? 400 : random() % 12;
    for (int i = 0; i < changes; ++i) {
      int row = 1 + random() % kRows;
      int col = 1 + random() % kCols;
      int run = 1 + random() % 12;  // bars and typed words change runs of cells
      std::uint8_t attr = attrs[random() % 7];
      for (int c = col; c <= kCols && c < col + run; ++c) {
        buffer.at(row, c) = {static_cast<std::uint8_t>(random() % 256), attr};
      }
    }
    if (random() % 3 == 0) {
      buffer.cursor = {1 + static_cast<int>(random() % kRows),
                       1 + static_cast<int>(random() % kCols),
                       static_cast<CursorShape>(random() % 3)};
    }
    // Renderer and model both carry on from the frame before, so a wrong record left by one frame
    // can show up in a later one.
    term.Feed(renderer.Frame(buffer));
    ExpectShows(term, buffer, ("frame " + std::to_string(frame)).c_str());
    // Once model and record differ, later frames would mostly repeat the same failure.
    if (HasFailure()) return;
  }
}

TEST(TerminalRenderer, SmallWindowShowsANoticeThenRepaintsInFull) {
  TerminalRenderer renderer;
  CellBuffer buffer;
  buffer.at(1, 1) = {'Q', 0x1E};
  renderer.SetSize(20, 70);
  std::string notice = renderer.Frame(buffer);
  EXPECT_NE(notice.find("this one is 70 x 20."), std::string::npos);
  EXPECT_EQ(renderer.Frame(buffer), "") << "the notice is shown once";
  buffer.at(2, 2).ch = 'R';  // the program goes on meanwhile
  EXPECT_EQ(renderer.Frame(buffer), "");
  renderer.SetSize(25, 80);
  // A new model's cells have colour -1, which matches no attribute, so the check passes only if
  // every cell is sent again.
  TerminalModel term(25, 80);
  term.Feed(renderer.Frame(buffer));
  ExpectShows(term, buffer, "after enlarging");
}

// After the shell has had the terminal (a stop and a resume), everything is
// sent again: the notice of a small window, the cells and the cursor's shape.
TEST(TerminalRenderer, InvalidateSendsEverythingAgain) {
  TerminalRenderer renderer;
  CellBuffer buffer;
  buffer.at(1, 1) = {'Q', 0x1E};
  buffer.cursor = {2, 40, CursorShape::kHalfBlock};
  renderer.SetSize(20, 70);
  ASSERT_NE(renderer.Frame(buffer), "");
  renderer.Invalidate();
  EXPECT_NE(renderer.Frame(buffer).find("this one is 70 x 20."), std::string::npos);
  renderer.SetSize(25, 80);
  (void)renderer.Frame(buffer);
  // An empty frame here shows that the record is complete, so the bytes that follow are due to
  // Invalidate alone.
  EXPECT_EQ(renderer.Frame(buffer), "");
  renderer.Invalidate();
  const std::string again = renderer.Frame(buffer);
  TerminalModel term(25, 80);
  term.Feed(again);
  ExpectShows(term, buffer, "after Invalidate");
  EXPECT_NE(again.find("\x1b[1 q"), std::string::npos) << "the half-height cursor";
}

TEST(TerminalRenderer, LargerWindowShowsTheScreenTopLeftInTheBorderColour) {
  TerminalRenderer renderer;
  renderer.SetSize(30, 100);
  CellBuffer buffer;
  buffer.border_colour = 1;
  buffer.at(25, 80) = {'Z', 0x1F};
  // As large as the window, so that the cells outside 80 x 25 can be checked too.
  TerminalModel term(30, 100);
  term.Feed(renderer.Frame(buffer));
  ExpectShows(term, buffer, "larger");
  EXPECT_EQ(term.at(26, 1).bg, 4);  // DOS blue
  EXPECT_EQ(term.at(1, 81).bg, 4);
  EXPECT_EQ(term.at(30, 100).bg, 4);
  // No cell changes, yet the frame must repaint in full: only the clear reaches the cells outside
  // the screen.
  buffer.border_colour = 0;
  term.Feed(renderer.Frame(buffer));
  EXPECT_EQ(term.at(30, 100).bg, 0);  // black
  ExpectShows(term, buffer, "border changed");
}

}  // namespace
}  // namespace platform
