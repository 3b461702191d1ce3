// The selection bar of a grid field over a 3 x 3 group (elements 1-3 down the
// first column, 4-6 the second, 7-9 the third), with unselectable elements.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "screen/engine.h"
#include "screen/test_rig.h"

namespace screen {
namespace {

using testing::Rig;
using namespace key;  // NOLINT: the table reads better with bare key names

// The grid lies on the display field's area, both starting at row 1, column 1 and 3 columns wide,
// so the text Put writes through the one decides whether the other can select the element. The
// items hold the addresses of this object's own members, so a copy would still work on the
// original's variables. The entry field comes first, which makes the grid field 2 and gives Esc a
// field to go back to.
struct GridScreen {
  explicit GridScreen(bool wrap)
      : items{EntryField(20, 1, Picture::kText17, 0x07, 0x70, "", &before),
              Repeat(3, 3, 1, 4, &index),
              DisplayField(1, 1, 3, 0x70, 1),
              GridField(1, 1, 1, 3, 0x0E, "", &bar, wrap, 1)} {}
  quendaro::FixedString<17> before;
  // Names the element that Put writes, so the tests set it before each call.
  quendaro::BYTE index = 1;
  quendaro::BYTE bar = 1;
  std::array<Item, 4> items;
  ScreenDefinition screen = FullScreen(0x07, kNoBorder, "", items);
};

struct GridCase {
  const char* name;
  bool wrap;
  const char* selectable;  // element k is selectable when character k - 1 is 'x'
  int start;               // the bar's variable when the edit begins
  std::vector<int> keys;   // ending the edit
  int stored;              // the variable afterwards
  bool back;               // the edit went backward (to the field before)
  int tones;
};

// Elements count down the columns, so in "left passes blanks in the row" the bar goes from 2 to 8,
// which is blank, and on to 5. A search that finds nothing else comes round to its start: up from
// 4 tries 6 and 5, both blank, and ends at 4. Without wrap it runs off the column instead: down
// from 4 over blank 5 and 6 completes the field and stores 4, not the last element tried. Rows
// that go back have a further Enter to end the entry field.
const GridCase kCases[] = {
    {"up in a column", true, "xxxxxxxxx", 5, {kUp, kEnter}, 4, false, 0},
    {"up from the top wraps to the bottom", true, "xxxxxxxxx", 4, {kUp, kEnter}, 6, false, 0},
    {"up from the top: lowest selectable", true, "xxxx.....", 4, {kUp, kEnter}, 4, false, 0},
    {"up skips blanks", true, "xxxxx.xxx", 4, {kUp, kEnter}, 5, false, 0},
    {"down from the bottom wraps", true, "xxxxxxxxx", 6, {kDown, kEnter}, 4, false, 0},
    {"left from the first column", true, "xxxxxxxxx", 2, {kLeft, kEnter}, 8, false, 0},
    {"left passes blanks in the row", true, "xxxxxxx.x", 2, {kLeft, kEnter}, 5, false, 0},
    {"right from the last column", true, "xxxxxxxxx", 9, {kRight, kEnter}, 3, false, 0},
    {"tab from the last wraps", true, "xxxxxxxxx", 9, {kTab, kEnter}, 1, false, 0},
    {"shift tab from the first wraps", true, "xxxxxxxxx", 1, {kShiftTab, kEnter}, 9, false, 0},
    {"home: first selectable", true, "..x.xxxx.", 7, {kHome, kEnter}, 3, false, 0},
    {"end: last selectable", true, "..x.xxxx.", 3, {kEnd, kEnter}, 8, false, 0},
    {"start outside the group", true, "xxxxxxxxx", 0, {kEnter}, 1, false, 0},
    {"start on a blank: first selectable", true, "...x.x...", 6 - 1, {kEnter}, 4, false, 0},
    {"up at the top without wrap completes", false, "xxxxxxxxx", 4, {kUp}, 4, false, 0},
    {"down at the bottom without wrap completes", false, "xxxxxxxxx", 6, {kDown}, 6, false, 0},
    {"down to the bottom over blanks without wrap", false, "xxxx..xxx", 4, {kDown}, 4, false, 0},
    {"down over a blank", false, "xxxx.xxxx", 4, {kDown, kEnter}, 6, false, 0},
    {"left still wraps without wrap", false, "xxxxxxxxx", 1, {kLeft, kEnter}, 7, false, 0},
    {"tab from the last without wrap completes", false, "xxxxxxxxx", 9, {kTab}, 9, false, 0},
    {"shift tab from the first without wrap goes back", false, "xxxxxxxxx", 1,
     {kShiftTab, kEnter}, 1, true, 0},
    {"esc goes back", true, "xxxxxxxxx", 2, {kEsc, kEnter}, 2, true, 0},
    {"completing keys", true, "xxxxxxxxx", 2, {kBackspace}, 2, false, 0},
    {"a character completes", true, "xxxxxxxxx", 2, {kRight, 'a'}, 5, false, 0},
    {"ctrl pgdn completes", true, "xxxxxxxxx", 3, {kCtrlPgDn}, 3, false, 0},
    {"other keys tone", true, "xxxxxxxxx", 2, {kCtrlLeft, key::F(4), kEnter}, 2, false, 2},
};

TEST(GridField, MovesCompletesAndGoesBack) {
  for (const GridCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    GridScreen s(c.wrap);
    rig.engine.OPEN_SCREEN(s.screen);
    // An empty string leaves the area blank, which is what makes an element unselectable.
    for (int k = 1; k <= 9; ++k) {
      s.index = static_cast<quendaro::BYTE>(k);
      rig.engine.Put(s.items[2], c.selectable[k - 1] == 'x' ? std::to_string(k) : "");
    }
    // Set before FIELD_INPUT because the grid reads its variable once, on entry; 0 lies outside 1
    // to 9 and becomes 1.
    s.bar = static_cast<quendaro::BYTE>(c.start);
    rig.engine.SELECT_FIELD(2);
    rig.engine.ARM_KEY(kCtrlEsc);  // so that a case that never ends still returns
    for (int k : c.keys) rig.Press({k});
    rig.engine.FIELD_INPUT();
    // No key left over shows the edit did not end early; a last key other than Ctrl-Esc shows it
    // did not outlast its script.
    EXPECT_EQ(rig.keys.remaining(), 0u);
    EXPECT_NE(rig.engine.LAST_KEY(), kCtrlEsc);
    EXPECT_EQ(s.bar, c.stored);
    // Going back edits the entry field before, whose cursor the display saw last.
    EXPECT_EQ(rig.display.last_frame.cursor.shape != platform::CursorShape::kHidden, c.back);
    EXPECT_EQ(rig.Tones(), c.tones);
  }
}

TEST(GridField, BarRecoloursTheCellAndGivesItsColoursBack) {
  Rig rig;
  GridScreen s(true);
  rig.engine.OPEN_SCREEN(s.screen);
  for (int k = 1; k <= 9; ++k) {
    s.index = static_cast<quendaro::BYTE>(k);
    rig.engine.Put(s.items[2], std::to_string(k));
  }
  s.bar = 4;
  rig.engine.SELECT_FIELD(2);
  rig.Press({kEnter});
  rig.engine.FIELD_INPUT();
  // The last frame was shown while the grid waited for its key, so element 4, columns 5 to 7,
  // still has the bar's colour there; the cells checked further down have theirs back.
  EXPECT_TRUE(rig.display.last_frame.at(1, 5).attr == 0x0E);
  EXPECT_EQ(rig.display.last_frame.at(1, 7).attr, 0x0E);
  EXPECT_EQ(rig.display.last_frame.at(1, 1).attr, 0x70);
  EXPECT_EQ(rig.display.last_frame.cursor.shape, platform::CursorShape::kHidden);
  EXPECT_TRUE(rig.AreaAttr(1, 5, 1, 3, 0x70));
  EXPECT_EQ(rig.Text(1, 5, 3), "4  ");
}

// Ctrl-Home does not complete a grid by itself and would only sound the tone; arming it ends the
// edit and stores the element reached, here 2 after one step down.
TEST(GridField, ArmedKeyCompletesAndStoresTheElement) {
  Rig rig;
  GridScreen s(true);
  rig.engine.OPEN_SCREEN(s.screen);
  for (int k = 1; k <= 9; ++k) {
    s.index = static_cast<quendaro::BYTE>(k);
    rig.engine.Put(s.items[2], "*");
  }
  rig.engine.ARM_KEY(kCtrlHome);
  s.bar = 1;
  rig.engine.SELECT_FIELD(2);
  rig.Press({kDown, kCtrlHome});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(s.bar, 2);
  EXPECT_EQ(rig.engine.LAST_KEY(), kCtrlHome);
}

}  // namespace
}  // namespace screen
