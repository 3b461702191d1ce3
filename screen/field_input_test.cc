// The field-input cycle: the pending advance of repeat groups, going forward
// and backward, the last field, field numbers 0 and below, and the field
// operations.
#include <gtest/gtest.h>

#include <array>

#include "screen/engine.h"
#include "screen/test_rig.h"

namespace screen {
namespace {

using testing::Rig;

// The day sheet's shape: 48 lines in a group of 16 x 3, then a remark box.
struct Sheet {
  quendaro::BYTE slot = 1;
  std::array<quendaro::FixedString<17>, 48> lines{};
  quendaro::FixedString<375> remark;
  std::array<Item, 4> items = {
      Repeat(16, 3, 1, 26, &slot),
      PictureField(9, 3, Picture::kTime, 0x4E, 1),
      EntryField(9, 11, Picture::kText17, 0x5F, 0x70, "", Variable(lines.data(), 48), 1),
      TextBox(3, 4, 5, 75, 0x1E, 0x70, "COMMENTS", &remark),
  };
  ScreenDefinition screen = Window(25, 80, 1, 1, 0x4E, kNoBorder, "APPOINT", items);
  const Item& time = items[1];
  const Item& line = items[2];
};

// The slot whose line the engine edits next: type a mark and complete it.
int SlotEdited(Rig& rig, Sheet& sheet) {
  rig.Type("#");
  rig.Press({key::kEnter});
  rig.engine.FIELD_INPUT();
  for (int k = 0; k < 48; ++k) {
    if (sheet.lines[k].str()[0] == '#') {
      sheet.lines[k] = "";
      return k + 1;
    }
  }
  return 0;
}

TEST(FieldInput, PendingAdvanceEditsTheNextElement) {
  Rig rig;
  Sheet sheet;
  rig.engine.OPEN_SCREEN(sheet.screen);
  sheet.slot = 5;
  EXPECT_EQ(SlotEdited(rig, sheet), 5);
  EXPECT_EQ(SlotEdited(rig, sheet), 6);
  sheet.slot = 20;  // set between two field inputs: one above what it holds
  EXPECT_EQ(SlotEdited(rig, sheet), 21);
  rig.engine.SELECT_FIELD(1);  // cancels the advance
  EXPECT_EQ(SlotEdited(rig, sheet), 21);
  sheet.slot = 0;  // 0 and 16 as the day sheet's jumps use them
  EXPECT_EQ(SlotEdited(rig, sheet), 1);
  sheet.slot = 15;
  EXPECT_EQ(SlotEdited(rig, sheet), 16);
}

TEST(FieldInput, IndexOutsideTheGroupEditsElementOne) {
  for (int index : {0, 49}) {
    Rig rig;
    Sheet sheet;
    rig.engine.OPEN_SCREEN(sheet.screen);
    sheet.slot = static_cast<quendaro::BYTE>(index);
    EXPECT_EQ(SlotEdited(rig, sheet), 1) << index;
    EXPECT_EQ(SlotEdited(rig, sheet), 2) << index;
  }
}

TEST(FieldInput, AfterTheLastElementTheNextFieldAndThenTheLastFieldAgain) {
  Rig rig;
  Sheet sheet;
  rig.engine.OPEN_SCREEN(sheet.screen);
  sheet.slot = 48;
  EXPECT_EQ(SlotEdited(rig, sheet), 48);
  // Now the remark box, the last field; completed, it is edited again.
  for (const char* typed : {"X", "Y"}) {
    rig.Type(typed);
    rig.Press({key::kDown, key::kDown, key::kDown, key::kDown, key::kDown, key::kDown});
    rig.engine.FIELD_INPUT();
    EXPECT_EQ(sheet.remark.str().substr(0, 2), std::string(typed) + " ");
    EXPECT_EQ(rig.keys.remaining(), 0u);
  }
}

TEST(FieldInput, BackwardWalksBackThroughTheGroupThenTonesOnTheFirstField) {
  Rig rig;
  Sheet sheet;
  rig.engine.OPEN_SCREEN(sheet.screen);
  sheet.slot = 3;
  rig.Press({key::kUp, key::kUp, key::kUp});  // 3 -> 2 -> 1 -> tone, slot 1 again
  EXPECT_EQ(SlotEdited(rig, sheet), 1);
  EXPECT_EQ(rig.Tones(), 1);
  EXPECT_EQ(sheet.slot, 1);

  // From the remark box, Esc goes back to the line of the slot the index names.
  rig.engine.SELECT_FIELD(2);
  sheet.slot = 30;
  rig.Press({key::kEsc});
  EXPECT_EQ(SlotEdited(rig, sheet), 30);
}

TEST(FieldInput, OnlyFieldGoingBackwardSoundsTheToneAndStays) {
  Rig rig;
  quendaro::FixedString<17> line("OLD");
  const std::array<Item, 1> items = {EntryField(1, 1, Picture::kText17, 0x5F, 0x70, "", &line)};
  rig.engine.OPEN_SCREEN(FullScreen(0x07, kNoBorder, "", items));
  rig.Press({key::kEsc, key::kUp});
  rig.Type("NEW");
  rig.Press({key::kEnter});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.Tones(), 2);
  EXPECT_EQ(line.str(), "NEW" + std::string(14, ' '));
}

TEST(FieldInput, OnlyGridFieldToneOnEscAndTheBarStays) {
  Rig rig;
  quendaro::BYTE cell = 2;
  const std::array<Item, 3> items = {
      Repeat(3, 1, 1, 0, &cell),
      Text(1, 1, 0x70, "1", 1),
      GridField(1, 1, 1, 2, 0x0E, "", &cell, true, 1),
  };
  rig.engine.OPEN_SCREEN(FullScreen(0x07, kNoBorder, "", items));
  rig.Press({key::kEsc, key::kEnter});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.Tones(), 1);
  EXPECT_EQ(cell, 2);
}

TEST(FieldInput, ScreenWithoutFieldsReturnsAtOnce) {
  Rig rig;
  rig.engine.OPEN_SCREEN(FullScreen(0x07, kNoBorder, "", {}));
  rig.Press({key::kEnter});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.keys.remaining(), 1u);
}

TEST(FieldInput, GridWithNothingToSelectIsPassedOver) {
  Rig rig;
  quendaro::BYTE cell = 3;
  quendaro::FixedString<17> line;
  const std::array<Item, 3> items = {
      Repeat(2, 2, 1, 10, &cell),
      GridField(1, 1, 1, 5, 0x0E, "", &cell, true, 1),
      EntryField(5, 1, Picture::kText17, 0x5F, 0x70, "", &line),
  };
  rig.engine.OPEN_SCREEN(FullScreen(0x07, kNoBorder, "", items));
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.keys.remaining(), 0u);
  EXPECT_EQ(rig.display.frames, 0);  // no key was waited for
  // The entry field is next.
  rig.Type("A");
  rig.Press({key::kEnter});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(line.str()[0], 'A');
}

// ---- Field operations and field numbers --------------------------------------------

TEST(FieldOperations, DisplayUpdateAndEraseWorkOnTheIndexedElement) {
  Rig rig;
  Sheet sheet;
  rig.engine.OPEN_SCREEN(sheet.screen);
  for (int k = 1; k <= 48; ++k) sheet.lines[k - 1] = "LINE " + std::to_string(k);
  sheet.remark = "REMARK";
  for (sheet.slot = 1; sheet.slot <= 48; ++sheet.slot) rig.engine.DISPLAY_FIELDS(1);
  rig.engine.DISPLAY_FIELDS(2);
  EXPECT_EQ(rig.Text(9, 11, 17), "LINE 1           ");
  EXPECT_EQ(rig.Text(24, 63, 17), "LINE 48          ");
  EXPECT_EQ(rig.Text(3, 4, 8), "REMARK  ");

  // Text put on the screen reaches the variable only through UPDATE_FIELDS.
  rig.engine.SHOW_TEXT(10, 11, "CHANGED");
  sheet.slot = 2;
  EXPECT_EQ(sheet.lines[1].str(), "LINE 2           ");
  rig.engine.UPDATE_FIELDS(1);
  EXPECT_EQ(sheet.lines[1].str(), "CHANGED          ");

  sheet.slot = 3;
  rig.engine.ERASE_FIELDS(1);
  EXPECT_EQ(rig.Text(11, 11, 17), std::string(17, ' '));
  EXPECT_EQ(sheet.lines[2].str(), std::string(17, ' '));
  EXPECT_EQ(sheet.lines[3].str(), "LINE 4           ");
  rig.engine.ERASE_FIELDS();  // all fields: the remark too
  EXPECT_EQ(sheet.remark.str(), std::string(375, ' '));
  EXPECT_EQ(rig.Text(3, 4, 8), std::string(8, ' '));
}

TEST(FieldOperations, ZeroAndNegativeNumbersCountFromTheLastCompletedField) {
  Rig rig;
  std::array<quendaro::FixedString<17>, 3> v{quendaro::FixedString<17>("A"),
                                             quendaro::FixedString<17>("B"),
                                             quendaro::FixedString<17>("C")};
  const std::array<Item, 3> items = {
      EntryField(1, 1, Picture::kText17, 0x07, 0x70, "", &v[0]),
      EntryField(2, 1, Picture::kText17, 0x07, 0x70, "", &v[1]),
      EntryField(3, 1, Picture::kText17, 0x07, 0x70, "", &v[2]),
  };
  rig.engine.OPEN_SCREEN(FullScreen(0x07, kNoBorder, "", items));
  rig.engine.SELECT_FIELD(2);
  rig.Press({key::kEnter});
  rig.engine.FIELD_INPUT();  // field 2 completed, storing what it showed
  EXPECT_EQ(v[1].str(), std::string(17, ' '));
  v[1] = "B";
  rig.engine.DISPLAY_FIELDS(0);
  EXPECT_EQ(rig.Text(2, 1, 1), "B");
  EXPECT_EQ(rig.Text(1, 1, 1), " ");
  rig.engine.DISPLAY_FIELDS(-16385);  // field 2 - 1
  EXPECT_EQ(rig.Text(1, 1, 1), "A");
  rig.engine.DISPLAY_FIELDS(-16383, 3);  // field 2 + 1 to 3
  EXPECT_EQ(rig.Text(3, 1, 1), "C");
  rig.engine.SELECT_FIELD(-16384);  // field 2 itself
  rig.Type("Z");
  rig.Press({key::kEnter});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(v[1].str()[0], 'Z');
  rig.engine.DISPLAY_FIELDS(5, 9);  // beyond the screen's fields: nothing
}

}  // namespace
}  // namespace screen
