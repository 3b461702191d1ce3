#pragma once
// Screen definitions: every screen of the program is a constant table that the
// one screen engine (screen/engine.h) interprets. A procedure never draws a
// screen itself; it opens its definition and talks to the fields.
//
//   ScreenDefinition  window size and place, colour, border colour, help topic, items
//   Item              text (with transparent cells), paint, repeat group, display field,
//                     picture field, grid field, entry field, text box
//   Variable          a procedure variable that a field shows and edits, bound by pointer
//
// Rows and columns count from 1 and are relative to the window (for a full
// screen, to the screen). Colours are attribute bytes, background * 16 +
// foreground, bit 7 blink; kColourUnder takes the colour already on the screen
// at the item's place when the screen opens.
//
// A definition can be constexpr when the variables it binds have static storage
// (their addresses are constants); otherwise build it once in the procedure's
// state object. Example, a window with one entry field of 17 characters:
//
//   inline constexpr screen::Item kItems[] = {
//       screen::Text(1, 1, 0x4E, "\xC9\xCD\xCD\xBB"),
//       screen::EntryField(2, 3, screen::Picture::kText17, 0x5F, 0x70, "", &state.line),
//   };
//   inline constexpr screen::ScreenDefinition kScreen =
//       screen::FullScreen(0x4E, screen::kNoBorder, "APPOINT", kItems);

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/values.h"

namespace screen {

inline constexpr int kColourUnder = -1;   // an item's colour: the colour under it
inline constexpr int kNoBorder = -1;      // a screen that leaves the display border alone
inline constexpr int kNoTransparent = -1;  // a text without transparent cells

// How a value looks in a picture field or an entry field.
enum class Picture : std::uint8_t {
  kNone,      // plain text (display fields)
  kTwoDigit,  // 2 cells: the number right-aligned, no leading zero, blank when 0
  kDate,      // 11 cells: "DEC 21,2026" (a day number)
  kTime,      // 7 cells: "12:00AM", " 1:30AM", "11:30PM" (a clock time)
  kText17,    // 17 cells: the text cut or blank-padded
};

// Cells a picture takes; 0 for kNone.
constexpr int PictureWidth(Picture picture) {
  switch (picture) {
    case Picture::kTwoDigit: return 2;
    case Picture::kDate: return 11;
    case Picture::kTime: return 7;
    case Picture::kText17: return 17;
    case Picture::kNone: break;
  }
  return 0;
}

// A procedure variable bound to a field. It converts between the variable and
// the two forms a field deals in: a number (grid fields, number pictures) and a
// text (text pictures, text boxes).
//
// A variable bound to an array of N elements is indexed by the element of the
// field's repeat group: element k is array[k - 1] (elements beyond N are ignored
// on write and read as blank / 0).
class Variable {
 public:
  constexpr Variable() = default;
  constexpr Variable(quendaro::BYTE* v) : target_(v), ops_(&kByteOps) {}      // NOLINT
  constexpr Variable(quendaro::SHORT* v) : target_(v), ops_(&kShortOps) {}    // NOLINT
  constexpr Variable(quendaro::LONG* v) : target_(v), ops_(&kLongOps) {}      // NOLINT
  constexpr Variable(std::string* v) : target_(v), ops_(&kStringOps) {}      // NOLINT
  template <int N>
  constexpr Variable(quendaro::FixedString<N>* v)  // NOLINT
      : target_(v), ops_(&kFixedOps<N>) {}
  // An array of fixed texts, one per element of the field's repeat group.
  template <int N>
  constexpr Variable(quendaro::FixedString<N>* first, int count)
      : target_(first), count_(count), ops_(&kFixedOps<N>) {}

  bool bound() const { return ops_ != nullptr; }
  std::string Text(int element) const;
  void SetText(int element, std::string_view text) const;
  quendaro::REAL Number(int element) const;
  void SetNumber(int element, quendaro::REAL number) const;

 private:
  struct Ops {
    std::string (*text)(const void* target, int at);
    void (*set_text)(void* target, int at, std::string_view text);
    quendaro::REAL (*number)(const void* target, int at);
    void (*set_number)(void* target, int at, quendaro::REAL number);
  };
  template <int N>
  static constexpr Ops kFixedOps{
      [](const void* t, int at) {
        return static_cast<const quendaro::FixedString<N>*>(t)[at].str();
      },
      [](void* t, int at, std::string_view s) { static_cast<quendaro::FixedString<N>*>(t)[at] = s; },
      [](const void* t, int at) -> quendaro::REAL {
        return quendaro::LeadingNumber(static_cast<const quendaro::FixedString<N>*>(t)[at].str());
      },
      [](void* t, int at, quendaro::REAL n) {
        static_cast<quendaro::FixedString<N>*>(t)[at] = quendaro::NumberText(quendaro::ToLong(n));
      }};
  static const Ops kByteOps;
  static const Ops kShortOps;
  static const Ops kLongOps;
  static const Ops kStringOps;

  // Element k of the repeat group to an array position; -1 when out of range.
  int Position(int element) const;

  void* target_ = nullptr;
  int count_ = 0;  // 0: a single variable, whatever the element
  const Ops* ops_ = nullptr;
};

enum class ItemKind : std::uint8_t {
  kText,
  kPaint,
  kRepeat,
  kDisplay,
  kPicture,
  kGrid,
  kEntry,
  kTextBox,
};

// One item of a screen. Use the factory functions below; they read like the
// screen's layout.
struct Item {
  ItemKind kind = ItemKind::kText;
  int row = 1;
  int col = 1;
  int colour = 0x07;  // attribute, or kColourUnder
  int group = 0;      // the repeat group it belongs to: 1 = the screen's first kRepeat item; 0 none

  // kText: the characters; cells holding `transparent` leave the screen as it was.
  std::string_view text;
  int transparent = kNoTransparent;

  // kPaint: the area; kGrid: the bar's area at one element; kTextBox: the box.
  int rows = 0;
  int cols = 0;

  // kDisplay: the width. kPicture, kEntry: the picture (its width is the field's).
  int width = 0;
  Picture picture = Picture::kNone;

  // kRepeat: elements down and across, row and column steps, the index variable.
  int down = 0;
  int across = 0;
  int row_step = 0;
  int col_step = 0;
  quendaro::BYTE* index = nullptr;

  // kGrid, kEntry, kTextBox: the colour while edited (the bar's colour), the
  // field's own help topic ("" none), the variable; kGrid: whether the bar wraps.
  int highlight = 0x70;
  std::string_view help;
  Variable variable;
  bool wrap = true;
};

// ---- Items --------------------------------------------------------------------

// An item of a kind at a place, in a colour, in a repeat group (0: none).
constexpr Item Placed(ItemKind kind, int row, int col, int colour, int group) {
  Item item;
  item.kind = kind;
  item.row = row;
  item.col = col;
  item.colour = colour;
  item.group = group;
  return item;
}
constexpr Item Text(int row, int col, int colour, std::string_view text, int group = 0) {
  Item item = Placed(ItemKind::kText, row, col, colour, group);
  item.text = text;
  return item;
}
// A text whose cells holding `marker` are transparent.
constexpr Item TransparentText(int row, int col, int colour, std::string_view text, char marker,
                               int group = 0) {
  Item item = Text(row, col, colour, text, group);
  item.transparent = static_cast<unsigned char>(marker);
  return item;
}
constexpr Item Paint(int row, int col, int rows, int cols, int colour, int group = 0) {
  Item item = Placed(ItemKind::kPaint, row, col, colour, group);
  item.rows = rows;
  item.cols = cols;
  return item;
}
// d elements down, a across; element k of an item at (r, c) lies at
// r + row_step * ((k - 1) mod d), c + col_step * ((k - 1) div d).
constexpr Item Repeat(int down, int across, int row_step, int col_step, quendaro::BYTE* index) {
  Item item = Placed(ItemKind::kRepeat, 1, 1, 0, 0);
  item.down = down;
  item.across = across;
  item.row_step = row_step;
  item.col_step = col_step;
  item.index = index;
  return item;
}
constexpr Item DisplayField(int row, int col, int width, int colour, int group = 0) {
  Item item = Placed(ItemKind::kDisplay, row, col, colour, group);
  item.width = width;
  return item;
}
constexpr Item PictureField(int row, int col, Picture picture, int colour, int group = 0) {
  Item item = DisplayField(row, col, PictureWidth(picture), colour, group);
  item.kind = ItemKind::kPicture;
  item.picture = picture;
  return item;
}
// A field of a kind with its colour while edited, its help topic and its variable.
constexpr Item Field(ItemKind kind, int row, int col, int colour, int highlight,
                     std::string_view help, Variable variable, int group) {
  Item item = Placed(kind, row, col, colour, group);
  item.highlight = highlight;
  item.help = help;
  item.variable = variable;
  return item;
}
// The selection bar over the elements of its repeat group; `variable` is a BYTE
// holding the element under the bar. The bar covers rows x cols at each element.
constexpr Item GridField(int row, int col, int rows, int cols, int highlight,
                         std::string_view help, Variable variable, bool wrap, int group) {
  Item item = Field(ItemKind::kGrid, row, col, kColourUnder, highlight, help, variable, group);
  item.rows = rows;
  item.cols = cols;
  item.wrap = wrap;
  return item;
}
constexpr Item EntryField(int row, int col, Picture picture, int colour, int highlight,
                          std::string_view help, Variable variable, int group = 0) {
  Item item = Field(ItemKind::kEntry, row, col, colour, highlight, help, variable, group);
  item.width = PictureWidth(picture);
  item.picture = picture;
  return item;
}
constexpr Item TextBox(int row, int col, int rows, int cols, int colour, int highlight,
                       std::string_view help, Variable variable, int group = 0) {
  Item item = Field(ItemKind::kTextBox, row, col, colour, highlight, help, variable, group);
  item.rows = rows;
  item.cols = cols;
  return item;
}

constexpr bool IsField(ItemKind kind) {
  return kind == ItemKind::kGrid || kind == ItemKind::kEntry || kind == ItemKind::kTextBox;
}

// A whole screen. rows == 0 is the full screen (no window; opening it discards
// every open window); otherwise a window of rows x cols at (row, col), whose
// opening saves what lies under it.
struct ScreenDefinition {
  int rows = 0;
  int cols = 0;
  int row = 1;
  int col = 1;
  int colour = 0x07;         // clears the window (or the screen) when it opens
  int border = kNoBorder;    // display border colour 0-15 set when it opens
  std::string_view help;     // the screen's help topic, "" none
  std::span<const Item> items;
};

// A full screen (no window) cleared in `colour`.
constexpr ScreenDefinition FullScreen(int colour, int border, std::string_view help,
                                      std::span<const Item> items) {
  ScreenDefinition screen;
  screen.colour = colour;
  screen.border = border;
  screen.help = help;
  screen.items = items;
  return screen;
}
// A window of rows x cols with its top-left cell at (row, col).
constexpr ScreenDefinition Window(int rows, int cols, int row, int col, int colour, int border,
                                  std::string_view help, std::span<const Item> items) {
  ScreenDefinition screen = FullScreen(colour, border, help, items);
  screen.rows = rows;
  screen.cols = cols;
  screen.row = row;
  screen.col = col;
  return screen;
}

}  // namespace screen
