// The entry field, key by key: one table of key sequences, each with the text
// it leaves, what reaches the variable, and the tones.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "screen/engine.h"
#include "screen/test_rig.h"

namespace screen {
namespace {

using testing::Rig;

// One entry field of 17 at row 5, column 11, between two other fields so that
// both ways out can be seen.
struct EntryScreen {
  quendaro::FixedString<17> before{"BEFORE"};
  quendaro::FixedString<17> line;
  quendaro::FixedString<17> after{"AFTER"};
  std::array<Item, 3> items = {
      EntryField(4, 11, Picture::kText17, 0x5F, 0x70, "", &before),
      EntryField(5, 11, Picture::kText17, 0x5F, 0x70, "", &line),
      EntryField(6, 11, Picture::kText17, 0x5F, 0x70, "", &after),
  };
  ScreenDefinition screen = FullScreen(0x4E, kNoBorder, "", items);

  // Opens the screen with every field shown and the line (field 2) next.
  void Begin(Rig& rig, const char* text) {
    rig.engine.OPEN_SCREEN(screen);
    line = text;
    rig.engine.DISPLAY_FIELDS();
    rig.engine.SELECT_FIELD(2);
  }
};

struct Step {
  const char* typed;        // characters typed first
  std::vector<int> keys;    // then these keys
};

struct EntryCase {
  const char* name;
  const char* start;        // the line's text when the edit begins
  bool insert;              // the insert mode at the start
  std::vector<Step> steps;  // typed text and keys, in order, ending the edit
  const char* screen;       // the field's 17 cells afterwards
  const char* stored;       // the variable afterwards
  int tones;
};

using namespace key;  // NOLINT: the table reads better with bare key names

constexpr const char* kBlank = "                 ";

const EntryCase kCases[] = {
    {"overwrite types over", "DENTIST", false, {{"LUNCH", {kEnter}}}, "LUNCHST          ",
     "LUNCHST          ", 0},
    {"insert shifts right", "DENTIST", true, {{"MY ", {kEnter}}}, "MY DENTIST       ",
     "MY DENTIST       ", 0},
    {"overwrite refused past the last cell", "", false, {{"ABCDEFGHIJKLMNOPQRS", {kEnter}}},
     "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQ", 2},
    {"insert refused when the last cell is full", "ABCDEFGHIJKLMNOP", true,
     {{"12", {kEnter}}}, "1ABCDEFGHIJKLMNOP", "1ABCDEFGHIJKLMNOP", 1},
    {"keypad plus and minus type", "", false, {{"", {kPadPlus, kPadMinus, kEnter}}},
     "+-               ", "+-               ", 0},
    {"left at the first character tones", "AB", false, {{"", {kLeft, kRight, kLeft, kEnter}}},
     "AB               ", "AB               ", 1},
    {"right at the end tones", "", false,
     {{"", {kTab, kTab, kTab, kTab, kRight, kLeft, kEnter}}}, kBlank,
     kBlank, 2},
    {"tab stops every eight", "", false, {{"", {kTab}}, {"X", {kTab}}, {"Y", {kEnter}}},
     "        X       Y", "        X       Y", 0},
    {"shift tab back to the previous stop", "", false,
     {{"", {kTab, kTab, kShiftTab}}, {"A", {kShiftTab, kShiftTab}}, {"B", {kShiftTab, kShiftTab, kEnter}}},
     "B       A        ", "B       A        ", 1},
    {"home and end", "AB  CD", false, {{"", {kEnd}}, {"E", {kHome}}, {"F", {kEnter}}},
     "FB  CDE          ", "FB  CDE          ", 0},
    {"end stops on the last cell", "ABCDEFGHIJKLMNOPQ", false, {{"", {kEnd}}, {"Z", {kEnter}}},
     "ABCDEFGHIJKLMNOPZ", "ABCDEFGHIJKLMNOPZ", 0},
    {"backspace in overwrite blanks", "ABCD", false,
     {{"", {kRight, kRight, kBackspace, kBackspace, kBackspace, kEnter}}}, "  CD             ",
     "  CD             ", 0},
    {"backspace in insert closes up", "ABCD", true,
     {{"", {kRight, kRight, kBackspace, kEnter}}}, "ACD              ", "ACD              ", 0},
    {"del closes up and tones at the end", "ABCD", false,
     {{"", {kDel, kEnd, kRight, kDel, kEnter}}}, "BCD              ", "BCD              ", 0},
    {"del at the end tones", "", false, {{"", {kTab, kTab, kTab, kDel, kEnter}}},
     kBlank, kBlank, 1},
    {"keypad star inserts a blank", "ABC", false, {{"", {kRight, kPadStar, kEnter}}},
     "A BC             ", "A BC             ", 0},
    {"keypad star refused when full", "ABCDEFGHIJKLMNOPQ", false, {{"", {kPadStar, kEnter}}},
     "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQ", 1},
    {"ctrl home blanks the field", "DENTIST", false, {{"", {kEnd, kCtrlHome}}, {"X", {kEnter}}},
     "X                ", "X                ", 0},
    {"ctrl end blanks to the end", "DENTIST", false,
     {{"", {kRight, kRight, kCtrlEnd, kEnter}}}, "DE               ", "DE               ", 0},
    {"ctrl backslash switches case and moves", "aB1", false,
     {{"", {kCtrlBackslash, kCtrlBackslash, kCtrlBackslash, kEnter}}}, "Ab1              ",
     "Ab1              ", 0},
    {"ins switches the mode", "AB", false, {{"", {kIns}}, {"X", {kIns}}, {"Y", {kEnter}}},
     "XYB              ", "XYB              ", 0},
    {"down completes like enter", "", false, {{"GYM", {kDown}}}, "GYM              ",
     "GYM              ", 0},
    {"other keys tone", "", false, {{"", {kPgUp, kCtrlLeft, key::F(5), kEnter}}},
     kBlank, kBlank, 3},
};

TEST(EntryField, KeyByKey) {
  for (const EntryCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    EntryScreen s;
    s.Begin(rig, c.start);
    if (c.insert) rig.Press({kIns});
    for (const Step& step : c.steps) {
      rig.Type(step.typed);
      for (int k : step.keys) rig.Press({k});
    }
    rig.engine.FIELD_INPUT();
    EXPECT_EQ(rig.keys.remaining(), 0u);
    EXPECT_EQ(rig.Text(5, 11, 17), c.screen);
    EXPECT_EQ(s.line.str(), c.stored);
    EXPECT_EQ(rig.Tones(), c.tones);
  }
}

TEST(EntryField, UpDiscardsTheTypingAndGoesBack) {
  Rig rig;
  EntryScreen s;
  s.Begin(rig, "OLD");
  rig.Type("NEW");
  rig.Press({kUp, kEnter});  // Up goes back to the field before, Enter completes it
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.Text(5, 11, 3), "OLD");
  EXPECT_EQ(s.line.str().substr(0, 3), "OLD");
  EXPECT_EQ(s.before.str().substr(0, 6), "BEFORE");
  rig.engine.DISPLAY_FIELDS(0);  // the field completed was the one before
}

TEST(EntryField, EscOnceRestoresTwiceGoesBack) {
  Rig rig;
  EntryScreen s;
  s.Begin(rig, "OLD");
  rig.Type("NEW");
  rig.Press({kEsc});
  rig.engine.ARM_KEY(kCtrlEsc);
  rig.Press({kCtrlEsc});  // still in the line: completes it at once
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.Text(5, 11, 3), "OLD");
  rig.engine.SELECT_FIELD(2);
  rig.Type("NEW");
  rig.Press({kEsc, kEsc, kEnter});  // restore, then back to field 1, which completes
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.Text(5, 11, 3), "OLD");
  rig.Press({kEnter});
  rig.engine.FIELD_INPUT();  // the next field after field 1 is the line again
  EXPECT_EQ(s.line.str().substr(0, 3), "OLD");
}

TEST(EntryField, ArmedKeyKeepsTheTypingOnScreenButNotInTheVariable) {
  Rig rig;
  EntryScreen s;
  s.Begin(rig, "OLD");
  rig.engine.ARM_KEY(kCtrlEnter);
  rig.Type("NEW");
  rig.Press({kCtrlEnter});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.engine.LAST_KEY(), kCtrlEnter);
  EXPECT_EQ(rig.Text(5, 11, 3), "NEW");
  EXPECT_EQ(s.line.str().substr(0, 3), "OLD");
  // Coming back to the line edits what it shows, so nothing typed is lost.
  rig.engine.SELECT_FIELD(2);
  rig.Press({kEnd});
  rig.Type("!");
  rig.Press({kCtrlEnter});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.Text(5, 11, 4), "NEW!");
  rig.engine.UPDATE_FIELDS(2);
  EXPECT_EQ(s.line.str().substr(0, 4), "NEW!");
}

TEST(EntryField, HighlightAndCursorWhileEdited) {
  Rig rig;
  EntryScreen s;
  rig.engine.OPEN_SCREEN(s.screen);
  rig.engine.SELECT_FIELD(2);
  rig.Press({kRight, kRight, kIns, kEnter});
  rig.engine.FIELD_INPUT();
  // The display saw the last frame before Enter: highlighted, half block at column 13.
  const platform::CellBuffer& seen = rig.display.last_frame;
  EXPECT_EQ(seen.at(5, 11).attr, 0x70);
  EXPECT_EQ(seen.at(5, 27).attr, 0x70);
  EXPECT_EQ(seen.cursor, (platform::Cursor{5, 13, platform::CursorShape::kHalfBlock}));
  EXPECT_TRUE(rig.engine.InsertMode());
  // Afterwards: its own colour again and the cursor hidden; the mode stays.
  EXPECT_TRUE(rig.AreaAttr(5, 11, 1, 17, 0x5F));
  EXPECT_EQ(rig.cells.cursor.shape, platform::CursorShape::kHidden);
  rig.engine.SELECT_FIELD(2);
  rig.Press({kIns, kEnter});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.display.last_frame.cursor.shape, platform::CursorShape::kUnderline);
}

TEST(EntryField, NumberPictureStoresTheValueAndShowsItAgain) {
  Rig rig;
  quendaro::LONG day = 82538;
  const std::array<Item, 1> items = {EntryField(1, 1, Picture::kDate, 0x07, 0x70, "", &day)};
  rig.engine.OPEN_SCREEN(FullScreen(0x07, kNoBorder, "", items));
  rig.engine.DISPLAY_FIELDS();
  EXPECT_EQ(rig.Text(1, 1, 11), "DEC 21,2026");
  rig.Press({kRight, kRight, kRight, kRight});
  rig.Type(" 5");
  rig.Press({kEnter});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(day, 82522);
  EXPECT_EQ(rig.Text(1, 1, 11), "DEC  5,2026");
}

}  // namespace
}  // namespace screen
