// The text box, key by key, on the day sheet's box of 5 x 75 at row 3,
// column 4 and on a box of 3 x 10 whose memo is longer than the box.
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

constexpr int kDone = 2058;  // F10, armed: ends each case without storing

struct RemarkScreen {
  quendaro::FixedString<17> line{"LINE"};
  quendaro::FixedString<375> remark;
  std::array<Item, 2> items = {
      EntryField(10, 11, Picture::kText17, 0x5F, 0x70, "", &line),
      TextBox(3, 4, 5, 75, 0x1E, 0x70, "COMMENTS", &remark),
  };
  ScreenDefinition screen = FullScreen(0x4E, kNoBorder, "", items);
};

// Keys: a text is typed, a number n > 0 repeats the key before it n - 1 more times.
struct Keys {
  std::vector<int> codes;
  Keys& Type(std::string_view text) {
    for (unsigned char c : text) codes.push_back(c);
    return *this;
  }
  Keys& Press(int code, int times = 1) {
    codes.insert(codes.end(), static_cast<std::size_t>(times), code);
    return *this;
  }
};

struct BoxCase {
  const char* name;
  const char* start;   // the memo when the edit begins
  Keys keys;           // then kDone
  int row;             // where the cursor was (screen row and column) when kDone came
  int col;
  std::string row1;    // the start of the box's first row and second row afterwards
  std::string row2;
  int tones;
};

// A first row with only its last cell filled.
const std::string kRowEndA = std::string(74, ' ') + "A";
const std::string kRowEndX = std::string(74, ' ') + "X";

std::vector<BoxCase> Cases() {
  return {
      {"typing runs on into the next row", "", Keys().Press(kRight, 74).Type("ABC"), 4, 6,
       kRowEndA, "BC", 0},
      {"left at the start tones", "", Keys().Press(kLeft), 3, 4, "", "", 1},
      {"left from a row start to the row above's end", "", Keys().Press(kDown).Press(kLeft),
       3, 78, "", "", 0},
      {"right at the very end tones", "", Keys().Press(kDown, 4).Press(kTab, 8).Press(kRight, 2),
       7, 79, "", "", 1},
      {"up on the first row tones", "AB", Keys().Press(kRight).Press(kUp), 3, 5, "AB", "", 1},
      {"down keeps the column", "", Keys().Press(kRight, 3).Press(kDown), 4, 7, "", "", 0},
      {"enter goes to column 1 of the next row", "", Keys().Press(kRight, 3).Press(kEnter),
       4, 4, "", "", 0},
      {"enter on the last row goes to column 1", "", Keys().Press(kDown, 4).Press(kRight).Press(kEnter),
       7, 4, "", "", 0},
      {"down on the last row tones and goes to column 1", "",
       Keys().Press(kDown, 4).Press(kRight, 5).Press(kDown), 7, 4, "", "", 1},
      {"tab and shift tab by tens", "", Keys().Press(kTab, 2).Press(kShiftTab).Type("X"), 3, 15,
       "          X", "", 0},
      {"tab stops at the row end", "", Keys().Press(kTab, 8).Type("E"), 4, 4,
       "                                                                          E", "", 0},
      {"home: first non-blank, else column 1", "   WORD", Keys().Press(kEnd).Press(kHome), 3, 7,
       "   WORD", "", 0},
      {"home on a blank row", "", Keys().Press(kRight, 6).Press(kHome), 3, 4, "", "", 0},
      {"end: after the last non-blank", "WORD  X", Keys().Press(kEnd), 3, 11, "WORD  X", "", 0},
      {"ctrl home: column 1", "WORD", Keys().Press(kRight, 3).Press(kCtrlHome), 3, 4, "WORD", "",
       0},
      {"ctrl right and left by words", "ONE TWO  THREE",
       Keys().Press(kCtrlRight, 2).Press(kCtrlLeft), 3, 8, "ONE TWO  THREE", "", 0},
      {"no next word tones", "ONE", Keys().Press(kCtrlRight), 3, 4, "ONE", "", 1},
      {"no previous word tones", "  ONE", Keys().Press(kCtrlLeft), 3, 4, "  ONE", "", 1},
      {"page keys tone on a box showing all", "",
       Keys().Press(kPgUp).Press(kPgDn).Press(kCtrlPgUp).Press(kCtrlPgDn), 3, 4, "", "", 4},
      {"shift keypad plus copies the row above", "ABC",
       Keys().Press(kShiftPadPlus).Press(kDown).Press(kHome).Press(kShiftPadPlus, 2), 4, 6, " BC",
       " B", 0},
      {"backspace in insert mode pulls the next row along", "",
       Keys().Press(kDown).Type("XY").Press(kIns).Press(kHome).Press(kBackspace).Press(kIns),
       3, 78, kRowEndX, "Y", 0},
      {"del closes up across rows", "AB", Keys().Press(kDel), 3, 4, "B", "", 0},
      {"ctrl end blanks to the end of the text", "ABCD",
       Keys().Press(kRight).Press(kCtrlEnd), 3, 5, "A   ", "", 0},
      {"ctrl backslash switches case", "ab", Keys().Press(kCtrlBackslash), 3, 5, "Ab", "", 0},
      {"keypad star inserts a blank", "AB", Keys().Press(kPadStar), 3, 4, " AB", "", 0},
      {"esc once undoes all changes", "OLD", Keys().Type("NEW").Press(kEsc), 3, 7, "OLD", "", 0},
      {"other keys tone", "", Keys().Press(key::F(2)).Press(kCtrlPrtSc), 3, 4, "", "", 2},
  };
}

TEST(TextBox, KeyByKey) {
  for (const BoxCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Rig rig;
    RemarkScreen s;
    rig.engine.OPEN_SCREEN(s.screen);
    s.remark = c.start;
    rig.engine.DISPLAY_FIELDS(2);
    rig.engine.SELECT_FIELD(2);
    rig.engine.ARM_KEY(kDone);
    for (int code : c.keys.codes) rig.Press({code});
    rig.Press({kDone});
    rig.engine.FIELD_INPUT();
    EXPECT_EQ(rig.keys.remaining(), 0u);
    EXPECT_EQ(rig.display.last_frame.cursor.row, c.row);
    EXPECT_EQ(rig.display.last_frame.cursor.col, c.col);
    EXPECT_EQ(rig.Text(3, 4, 75), quendaro::Fit(c.row1, 75));
    EXPECT_EQ(rig.Text(4, 4, 75), quendaro::Fit(c.row2, 75));
    EXPECT_EQ(s.remark.str(), quendaro::Fit(c.start, 375));  // an armed key stores nothing
    EXPECT_EQ(rig.Tones(), c.tones);
  }
}

TEST(TextBox, DownTwiceOnTheLastRowCompletesAndStores) {
  Rig rig;
  RemarkScreen s;
  rig.engine.OPEN_SCREEN(s.screen);
  rig.engine.SELECT_FIELD(2);
  rig.Type("CALL BACK");
  rig.Press({kDown, kDown, kDown, kDown, kRight, kDown, kDown});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.keys.remaining(), 0u);
  EXPECT_EQ(rig.Tones(), 1);
  EXPECT_EQ(s.remark.str().substr(0, 10), "CALL BACK ");
  EXPECT_TRUE(rig.AreaAttr(3, 4, 5, 75, 0x1E));  // its own colour again
  EXPECT_EQ(rig.cells.cursor.shape, platform::CursorShape::kHidden);
}

TEST(TextBox, EscTwiceGoesBackAndTheMemoStaysAsItWas) {
  Rig rig;
  RemarkScreen s;
  rig.engine.OPEN_SCREEN(s.screen);
  s.remark = "KEEP";
  rig.engine.DISPLAY_FIELDS();
  rig.engine.SELECT_FIELD(2);
  rig.Type("LOSE");
  rig.Press({kEsc, kEsc, kEnter});  // the second Esc goes back to the line, Enter completes it
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.Text(3, 4, 4), "KEEP");
  EXPECT_EQ(s.remark.str().substr(0, 4), "KEEP");
  EXPECT_EQ(s.line.str().substr(0, 4), "LINE");
}

TEST(TextBox, ArmedKeyLeavesTheTextForUpdateFields) {
  Rig rig;
  RemarkScreen s;
  rig.engine.OPEN_SCREEN(s.screen);
  rig.engine.ARM_KEY(kDone);
  rig.engine.SELECT_FIELD(2);
  rig.Type("TYPED");
  rig.Press({kDone});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(s.remark.str(), std::string(375, ' '));
  // The box is the last field: the next field input edits it again, from what it shows.
  rig.Press({kEnd});
  rig.Type("!");
  rig.Press({kDone});
  rig.engine.FIELD_INPUT();
  rig.engine.UPDATE_FIELDS(2);
  EXPECT_EQ(s.remark.str().substr(0, 7), "TYPED! ");
}

TEST(TextBox, LongerTextScrollsByTheBoxHeight) {
  Rig rig;
  std::string memo;
  for (char row = 'A'; row <= 'F'; ++row) memo += std::string(10, row);  // 6 rows of 10
  const std::array<Item, 1> items = {TextBox(1, 1, 3, 10, 0x1E, 0x70, "", &memo)};
  rig.engine.OPEN_SCREEN(FullScreen(0x07, kNoBorder, "", items));
  rig.engine.DISPLAY_FIELDS();
  EXPECT_EQ(rig.Text(1, 1, 10), "AAAAAAAAAA");
  rig.engine.ARM_KEY(kDone);
  rig.Press({kPgUp, kPgDn, kPgDn, kCtrlPgUp, kCtrlPgDn, kDone});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.Tones(), 2);  // PgUp at the top, the second PgDn at the end
  EXPECT_EQ(rig.Text(1, 1, 10), "DDDDDDDDDD");
  EXPECT_EQ(rig.Text(3, 1, 10), "FFFFFFFFFF");
  EXPECT_EQ(rig.display.last_frame.cursor.row, 1);
  // Moving the cursor above the view brings the view along.
  rig.Press({kPgDn, kUp, kDone});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.Text(1, 1, 10), "CCCCCCCCCC");
  EXPECT_EQ(rig.Text(3, 1, 10), "EEEEEEEEEE");
}

}  // namespace
}  // namespace screen
