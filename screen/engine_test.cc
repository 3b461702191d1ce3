// Screens: opening, drawing order, stacking and restoring, repeat groups,
// display and picture fields, colours, armed keys and the fatal stops.
#include "screen/engine.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "screen/procedure_frame.h"
#include "screen/test_rig.h"
#include "shell/error_codes.h"

namespace screen {
namespace {

using testing::Rig;

TEST(OpenScreen, FullScreenClearsEverythingInItsColour) {
  Rig rig;
  // A stray character in another colour shows that opening replaces characters as well as
  // attributes.
  rig.cells.at(5, 5) = {'X', 0x12};
  const ScreenDefinition full = FullScreen(0x4E, kNoBorder, "", {});
  rig.engine.OPEN_SCREEN(full);
  EXPECT_TRUE(rig.AreaAttr(1, 1, 25, 80, 0x4E));
  EXPECT_EQ(rig.Text(5, 1, 80), std::string(80, ' '));
  EXPECT_EQ(rig.cells.cursor.shape, platform::CursorShape::kHidden);
}

TEST(OpenScreen, PaintsComeFirstAndFramesRunAroundThemThroughTransparentCells) {
  Rig rig;
  // The frame line is listed before the paint, yet the paint lies under it.
  const std::array<Item, 3> items = {
      TransparentText(2, 1, 0x0E, "\xBA~~~\xBA", '~'),
      Paint(2, 2, 1, 3, 0x70),
      Text(3, 1, 0x0E, "~~~~~"),
  };
  // The window starts at (1, 1), so window and screen coordinates agree in the checks below.
  const ScreenDefinition window = Window(3, 10, 1, 1, 0x07, kNoBorder, "", items);
  rig.engine.OPEN_SCREEN(window);
  // The three tildes are skipped, leaving the paint's blanks and its 0x70 between the two frame
  // characters, which bring their own 0x0E.
  EXPECT_EQ(rig.Text(2, 1, 5), "\xBA   \xBA");
  EXPECT_EQ(rig.Attr(2, 1), 0x0E);
  EXPECT_TRUE(rig.AreaAttr(2, 2, 1, 3, 0x70));
  EXPECT_EQ(rig.Attr(2, 5), 0x0E);
  // A plain text draws its tildes.
  EXPECT_EQ(rig.Text(3, 1, 5), "~~~~~");
}

TEST(OpenScreen, AllTransparentTextDrawsNothing) {
  Rig rig;
  rig.engine.OPEN_SCREEN(FullScreen(0x4E, kNoBorder, "", {}));
  const std::array<Item, 1> items = {TransparentText(1, 1, 0x1F, "#####", '#')};
  // The window has the same colour as the blank screen beneath it, so its own clearing changes no
  // cell and any difference would have to come from the text.
  const ScreenDefinition window = Window(0 + 1, 10, 3, 3, 0x4E, kNoBorder, "", items);
  const platform::CellBuffer before = rig.cells;
  rig.engine.OPEN_SCREEN(window);
  EXPECT_EQ(rig.cells.cells(), before.cells());
}

TEST(OpenScreen, FieldsRecolourTheirAreaAndKeepTheCharacters) {
  Rig rig;
  quendaro::FixedString<17> line;
  const std::array<Item, 3> items = {
      Text(1, 1, 0x4E, "ABCDEFGH"),
      DisplayField(1, 2, 3, 0x1F),
      EntryField(1, 6, Picture::kTwoDigit, 0x5F, 0x70, "", &line),
  };
  // Nothing is put into the fields, so opening alone must recolour columns 2 to 4 and 6 to 7 while
  // the letters stay. Column 5 lies between them and keeps the text's colour.
  rig.engine.OPEN_SCREEN(FullScreen(0x07, kNoBorder, "", items));
  EXPECT_EQ(rig.Text(1, 1, 8), "ABCDEFGH");
  EXPECT_EQ(rig.Attr(1, 1), 0x4E);
  EXPECT_TRUE(rig.AreaAttr(1, 2, 1, 3, 0x1F));
  EXPECT_EQ(rig.Attr(1, 5), 0x4E);
  EXPECT_TRUE(rig.AreaAttr(1, 6, 1, 2, 0x5F));
}

TEST(OpenScreen, ColourUnderTheItemComesFromTheClearAndThePaints) {
  Rig rig;
  const std::array<Item, 3> items = {
      Paint(1, 1, 1, 4, 0x70),
      Text(1, 3, kColourUnder, "XYZ"),  // over the paint's end and the cleared window
      DisplayField(2, 1, 2, kColourUnder),
  };
  rig.engine.OPEN_SCREEN(Window(2, 6, 1, 1, 0x1E, kNoBorder, "", items));
  // The text starts in column 3 and the paint ends in column 4, so X and Y take 0x70 while Z falls
  // on the cleared window's 0x1E.
  EXPECT_EQ(rig.Attr(1, 3), 0x70);
  EXPECT_EQ(rig.Attr(1, 4), 0x70);
  EXPECT_EQ(rig.Attr(1, 5), 0x1E);
  // Writing after the opening must still find the colour that lay under the field.
  rig.engine.Put(items[2], "ok");
  EXPECT_EQ(rig.Text(2, 1, 2), "ok");
  EXPECT_EQ(rig.Attr(2, 1), 0x1E);
}

TEST(Screens, StackAndRestoreWhatLayUnder) {
  Rig rig;
  const std::array<Item, 1> base_items = {Text(3, 3, 0x2F, "BASE SCREEN")};
  const ScreenDefinition base = FullScreen(0x07, kNoBorder, "", base_items);
  const ScreenDefinition outer = Window(5, 20, 2, 2, 0x4F, kNoBorder, "", {});
  const ScreenDefinition inner = Window(2, 4, 4, 4, 0x1E, kNoBorder, "", {});
  rig.engine.OPEN_SCREEN(base);
  // Each snapshot is taken just before a window opens, so it is exactly what closing that window
  // has to put back.
  const platform::CellBuffer under_all = rig.cells;
  rig.engine.OPEN_SCREEN(outer);
  const platform::CellBuffer under_inner = rig.cells;
  rig.engine.OPEN_SCREEN(inner);
  EXPECT_EQ(rig.engine.OpenScreens(), 3);
  EXPECT_EQ(rig.Attr(4, 4), 0x1E);

  rig.engine.CLOSE_SCREEN(outer);  // not the current screen: nothing happens
  EXPECT_EQ(rig.engine.OpenScreens(), 3);
  rig.engine.CLOSE_SCREEN(inner);
  EXPECT_EQ(rig.cells.cells(), under_inner.cells());
  rig.engine.CLOSE_SCREEN(outer);
  EXPECT_EQ(rig.cells.cells(), under_all.cells());
  rig.engine.CLOSE_SCREEN(base);  // the last screen saved nothing: blanked in its colour
  EXPECT_EQ(rig.engine.OpenScreens(), 0);
  EXPECT_EQ(rig.Text(3, 1, 80), std::string(80, ' '));
  EXPECT_TRUE(rig.AreaAttr(1, 1, 25, 80, 0x07));
}

TEST(Screens, FullScreenDiscardsOpenWindowsWithoutRestoring) {
  Rig rig;
  const ScreenDefinition window = Window(3, 3, 1, 1, 0x4F, kNoBorder, "", {});
  const ScreenDefinition full = FullScreen(0x1E, kNoBorder, "", {});
  rig.engine.OPEN_SCREEN(window);
  rig.engine.OPEN_SCREEN(full);
  // The full screen drops the window from the stack, so one screen is left rather than two.
  EXPECT_EQ(rig.engine.OpenScreens(), 1);
  rig.engine.CLOSE_SCREEN(full);
  // The window's saved cells are gone with it: closing leaves the full screen's colour everywhere
  // and does not bring back what the window covered.
  EXPECT_TRUE(rig.AreaAttr(1, 1, 25, 80, 0x1E));
}

TEST(Screens, WindowBeyondTheScreenEdgeIsCut) {
  Rig rig;
  const std::array<Item, 1> items = {Text(1, 1, 0x1F, "THIS TEXT RUNS OFF THE EDGE")};
  const ScreenDefinition window = Window(40, 40, 24, 70, 0x4F, kNoBorder, "", items);
  const platform::CellBuffer before = rig.cells;
  rig.engine.OPEN_SCREEN(window);
  // Only rows 24 to 25 and columns 70 to 80 fit, so 11 of the text's characters remain.
  EXPECT_EQ(rig.Text(24, 70, 11), "THIS TEXT R");
  rig.engine.CLOSE_SCREEN(window);
  // Saving and restoring must use the same cut area for the whole buffer to match again.
  EXPECT_EQ(rig.cells.cells(), before.cells());
}

TEST(Screens, ProcedureScreensCloseWhenTheProcedureReturns) {
  Rig rig;
  const ScreenDefinition caller_screen = Window(25, 80, 1, 1, 0x0E, kNoBorder, "", {});
  const ScreenDefinition callee_a = Window(5, 5, 3, 3, 0x4F, kNoBorder, "", {});
  const ScreenDefinition callee_b = Window(5, 5, 6, 6, 0x1F, kNoBorder, "", {});
  // The caller has its own marker, so its screen belongs to a lower depth and survives when the
  // callee's marker ends.
  ProcedureScreens caller(rig.engine);
  rig.engine.OPEN_SCREEN(caller_screen);
  const platform::CellBuffer before = rig.cells;
  {
    ProcedureScreens callee(rig.engine);
    rig.engine.OPEN_SCREEN(callee_a);
    rig.engine.OPEN_SCREEN(callee_b);
  }
  // Both callee windows are closed by the end of the block, with no CLOSE_SCREEN call.
  EXPECT_EQ(rig.engine.OpenScreens(), 1);
  EXPECT_EQ(rig.cells.cells(), before.cells());

  // The same through the procedures' frame.
  ScreenFrame frame(rig.engine);
  // Enter and Leave do the work of the guard's constructor and destructor, so Leave alone has to
  // close the window.
  frame.Enter("GET_QUENDARO");
  rig.engine.OPEN_SCREEN(callee_a);
  frame.Leave("GET_QUENDARO");
  EXPECT_EQ(rig.engine.OpenScreens(), 1);
  EXPECT_EQ(rig.cells.cells(), before.cells());
}

TEST(Screens, BorderColourFromTheScreenUnlessSetByColour) {
  Rig rig;
  rig.cells.border_colour = 5;
  rig.engine.OPEN_SCREEN(Window(1, 1, 1, 1, 0x07, kNoBorder, "", {}));
  // A screen defined with kNoBorder leaves the border as it found it, while a border of 0 in the
  // next definition is a real colour and is applied.
  EXPECT_EQ(rig.cells.border_colour, 5);
  rig.engine.OPEN_SCREEN(Window(1, 1, 1, 1, 0x07, 0, "", {}));
  EXPECT_EQ(rig.cells.border_colour, 0);
  rig.engine.SET_COLOUR(std::nullopt, std::nullopt, 3);
  EXPECT_EQ(rig.engine.CurrentColour(), std::nullopt);  // a border alone leaves the colour
  rig.engine.OPEN_SCREEN(Window(1, 1, 1, 1, 0x07, 0, "", {}));
  // Once SET_COLOUR has given a border, it wins over the definition's 0.
  EXPECT_EQ(rig.cells.border_colour, 3);
}

// ---- Repeat groups and display fields ---------------------------------------------

struct CellGrid {
  // The repeat item holds this variable's address and the screen refers to the items below, so an
  // instance must stay in place while its screen is open.
  quendaro::BYTE cell = 1;
  // The group has 6 elements down and 7 across, 42 in all, with steps of 4 rows and 11 columns.
  // The trailing 1 puts two fields in that group; the date field stands outside it.
  std::array<Item, 4> items = {
      Repeat(6, 7, 4, 11, &cell),
      PictureField(2, 6, Picture::kTwoDigit, 0x70, 1),
      DisplayField(3, 2, 10, 0x74, 1),
      PictureField(1, 60, Picture::kDate, 0x4F),
  };
  ScreenDefinition screen = Window(25, 80, 1, 1, 0x70, kNoBorder, "", items);
};

TEST(RepeatGroup, ElementsRunDownFirstThenAcross) {
  Rig rig;
  CellGrid grid;
  rig.engine.OPEN_SCREEN(grid.screen);
  for (int k = 1; k <= 42; ++k) {
    // Changing the index between writes is what sends each value to its own element.
    grid.cell = static_cast<quendaro::BYTE>(k);
    rig.engine.Put(grid.items[1], k);
  }
  // Element k at row 2 + 4 ((k - 1) mod 6), column 6 + 11 ((k - 1) div 6).
  EXPECT_EQ(rig.Text(2, 6, 2), " 1");
  EXPECT_EQ(rig.Text(6, 6, 2), " 2");
  EXPECT_EQ(rig.Text(2, 17, 2), " 7");
  // Element 42 has 41 mod 6 = 5 and 41 div 6 = 6, giving row 2 + 20 = 22 and column 6 + 66 = 72.
  EXPECT_EQ(rig.Text(22, 72, 2), "42");
  // Reading goes through the index as well, so 9 fetches the value written there earlier.
  grid.cell = 9;
  EXPECT_EQ(rig.engine.GetNumber(grid.items[1]), 9);
}

TEST(RepeatGroup, IndexOutsideTheGroupMeansElementOne) {
  // The values are one below the group, one past its 42 elements, and the largest a byte holds. A
  // new rig for each keeps an earlier round's text from satisfying the check.
  for (int index : {0, 43, 255}) {
    Rig rig;
    CellGrid grid;
    rig.engine.OPEN_SCREEN(grid.screen);
    grid.cell = static_cast<quendaro::BYTE>(index);
    rig.engine.Put(grid.items[2], "3 AM APPT");
    EXPECT_EQ(rig.Text(3, 2, 10), "3 AM APPT ") << index;
    EXPECT_EQ(rig.engine.GetText(grid.items[2]), "3 AM APPT ");
  }
}

TEST(DisplayFields, ValueLivesOnTheScreenCutOrPadded) {
  Rig rig;
  CellGrid grid;
  rig.engine.OPEN_SCREEN(grid.screen);
  grid.cell = 1;
  rig.engine.Put(grid.items[2], "TWELVE PM APPT");
  // The 14 characters are cut to 10, and the blank after PM counts as the tenth.
  EXPECT_EQ(rig.engine.GetText(grid.items[2]), "TWELVE PM ");
  EXPECT_EQ(rig.Attr(3, 2), 0x74);
  rig.engine.Put(grid.items[2], "");
  EXPECT_EQ(rig.engine.GetText(grid.items[2]), std::string(10, ' '));
  rig.engine.Put(grid.items[1], 0);
  // Zero shows as blanks through the two-digit picture, yet reads back as 0.
  EXPECT_EQ(rig.Text(2, 6, 2), "  ");
  EXPECT_EQ(rig.engine.GetNumber(grid.items[1]), 0);
  rig.engine.Put(grid.items[3], quendaro::DAYNUM_OF(12, 21, 2026));
  EXPECT_EQ(rig.Text(1, 60, 11), "DEC 21,2026");
  // The number is recovered from the date's characters on the screen, since the field has no
  // variable behind it.
  EXPECT_EQ(rig.engine.GetNumber(grid.items[3]), 82538);
  // A text goes in as it stands, such as a value PICTURE_TEXT formatted.
  rig.engine.Put(grid.items[3], Engine::PICTURE_TEXT(1 + 3 * 180000, Picture::kTime));
  // 1 + 3 * 180000 formats as half past one, and the seven characters are padded with blanks to
  // the field's 11.
  EXPECT_EQ(rig.Text(1, 60, 11), " 1:30AM    ");
}

// ---- Colour and direct output --------------------------------------------------------

TEST(CurrentColour, DrawsWholeScreensAndReversesTheBar) {
  Rig rig;
  quendaro::BYTE cell = 1;
  const std::array<Item, 4> items = {
      Paint(1, 1, 2, 10, 0x1E),
      Text(1, 1, 0x4F, "DAY"),
      Repeat(2, 1, 1, 0, &cell),
      GridField(1, 1, 1, 10, 0x0E, "", &cell, true, 1),
  };
  // Set before the screen opens, so the colours of the window, the paint and the text all give way
  // to 0x07.
  rig.engine.SET_COLOUR(7, 0);
  EXPECT_EQ(rig.engine.CurrentColour(), 0x07);
  rig.engine.OPEN_SCREEN(Window(3, 12, 1, 1, 0x4E, kNoBorder, "", items));
  EXPECT_TRUE(rig.AreaAttr(1, 1, 3, 12, 0x07));
  rig.Press({key::kCtrlEsc});
  // The key must be armed before FIELD_INPUT, or it would reach the grid editor as an ordinary key
  // and not as Enter.
  rig.engine.ARM_KEY(key::kCtrlEsc);
  rig.engine.FIELD_INPUT();
  // While the bar was up, the display saw it black on light grey.
  EXPECT_TRUE(rig.display.last_frame.at(1, 1).attr == 0x70);
  EXPECT_EQ(rig.display.last_frame.at(1, 10).attr, 0x70);
  // The index names element 1, so the second element's row is outside the bar and keeps the plain
  // colour.
  EXPECT_EQ(rig.display.last_frame.at(2, 1).attr, 0x07);
}

TEST(CurrentColour, SetColourRules) {
  struct Case {
    std::optional<int> fg, bg;
    int colour;
  };
  // Traced for (31, 4): 31 AND 15 is 0x0F, 0x80 is added because 31 is at least 16, and 4 * 16
  // adds 0x40, which makes 0xCF. For (16, 1) the foreground part is 0, leaving 0x80 + 0x10 = 0x90.
  const Case cases[] = {
      {7, 0, 0x07}, {0, 7, 0x70}, {std::nullopt, 7, 0x77}, {14, std::nullopt, 0x0E},
      {31, 4, 0xCF}, {16, 1, 0x90},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.engine.SET_COLOUR(c.fg, c.bg);
    EXPECT_EQ(rig.engine.CurrentColour(), c.colour);
  }
  Rig rig;
  rig.engine.SET_COLOUR(7, 0);
  // A call with no arguments has to give nullopt, which differs from setting the default 7 on 0.
  rig.engine.SET_COLOUR();
  EXPECT_EQ(rig.engine.CurrentColour(), std::nullopt);
}

TEST(DirectOutput, BlankAreaAndShowTextUseTheCurrentColourOrKeepEachCells) {
  Rig rig;
  rig.cells.at(25, 1).attr = 0x1E;
  rig.cells.at(25, 2) = {'Q', 0x2F};
  // No current colour is set yet, so the two cells take new characters but keep their differing
  // attributes.
  rig.engine.SHOW_TEXT(25, 1, "AB");
  EXPECT_EQ(rig.Text(25, 1, 2), "AB");
  EXPECT_EQ(rig.Attr(25, 1), 0x1E);
  EXPECT_EQ(rig.Attr(25, 2), 0x2F);
  rig.engine.SET_COLOUR(0, 7);
  rig.engine.SHOW_TEXT(25, 1, quendaro::CENTRED("REBUILDING KEY FILES", 80));
  // The text has 20 characters, so centring in 80 puts 30 blanks before it and it starts in column
  // 31. Those blanks are written too, which is why the whole row turns 0x70.
  EXPECT_EQ(rig.Text(25, 31, 20), "REBUILDING KEY FILES");
  EXPECT_TRUE(rig.AreaAttr(25, 1, 1, 80, 0x70));
  rig.engine.SET_COLOUR(7, 0);
  rig.engine.BLANK_AREA(25, 1, 1, 80);
  EXPECT_EQ(rig.Text(25, 1, 80), std::string(80, ' '));
  EXPECT_TRUE(rig.AreaAttr(25, 1, 1, 80, 0x07));
  rig.engine.SHOW_TEXT(1, 79, 1 + 3 * 180000, Picture::kTime);  // cut at the screen edge
  EXPECT_EQ(rig.Text(1, 79, 2), " 1");
  rig.engine.SET_COLOUR();
  rig.cells.at(3, 3) = {'Z', 0x4E};
  // With the colour reset, blanking the whole screen removes the Z and leaves its cell's 0x4E.
  rig.engine.BLANK_AREA();
  EXPECT_EQ(rig.cells.at(3, 3), (platform::Cell{' ', 0x4E}));
}

// ---- Armed keys ---------------------------------------------------------------------

// A screen with one entry field: an armed key completes it at once.
struct OneEntry {
  quendaro::FixedString<17> line;
  std::array<Item, 1> items = {EntryField(1, 1, Picture::kText17, 0x5F, 0x70, "", &line)};
  ScreenDefinition screen = FullScreen(0x07, kNoBorder, "", items);
};

// Tells an armed key from an ordinary one by how much of the script FIELD_INPUT uses. An armed key
// completes the field alone and leaves the Enter behind it, while an ordinary key is edited and
// the Enter then completes. Leftover keys are used up before returning, so each call starts with
// an empty script.
bool CompletesAtOnce(Rig& rig, int code) {
  rig.keys.Push({code});
  rig.keys.Push({key::kEnter});
  const std::size_t before = rig.keys.remaining();
  rig.engine.FIELD_INPUT();
  const bool at_once = rig.keys.remaining() == before - 1;
  while (rig.keys.remaining() > 0) rig.engine.FIELD_INPUT();
  return at_once;
}

TEST(ArmedKeys, RangesSingleKeysReversedRangesAndDisarm) {
  Rig rig;
  OneEntry screen;
  rig.engine.OPEN_SCREEN(screen.screen);
  rig.engine.ARM_KEY(key::F(1), key::F(3));
  rig.engine.ARM_KEY(key::kCtrlEsc);
  rig.engine.ARM_KEY(key::kPgDn, key::kPgUp);  // backwards: 263..270
  EXPECT_TRUE(CompletesAtOnce(rig, key::F(2)));
  // The last key is Enter, not F2, because the helper ran the field once more to use up the
  // leftover Enter.
  EXPECT_EQ(rig.engine.LAST_KEY(), key::kEnter);
  EXPECT_TRUE(CompletesAtOnce(rig, key::kCtrlEsc));
  EXPECT_TRUE(CompletesAtOnce(rig, key::kLeft));  // 265 lies in 263..270
  // F4 lies just past the armed range F1 to F3.
  EXPECT_FALSE(CompletesAtOnce(rig, key::F(4)));
  rig.engine.ARM_KEY();
  // The same key completed the field before the bare ARM_KEY call, so only the disarming can have
  // changed the result.
  EXPECT_FALSE(CompletesAtOnce(rig, key::kCtrlEsc));
}

TEST(ArmedKeys, SeventeenthRangeIsIgnored) {
  Rig rig;
  OneEntry screen;
  rig.engine.OPEN_SCREEN(screen.screen);
  // F1 to F12 take 12 places and F1 is repeated for the other four. Repeats must use up places
  // too, or the seventeenth call below would find room.
  for (int i = 1; i <= 16; ++i) rig.engine.ARM_KEY(key::F(i < 13 ? i : 1));
  rig.engine.ARM_KEY(key::kCtrlEnter);
  EXPECT_FALSE(CompletesAtOnce(rig, key::kCtrlEnter));
  // The ignored range must leave the earlier ones working.
  EXPECT_TRUE(CompletesAtOnce(rig, key::F(12)));
}

TEST(Keys, LastKeyKeepsTheRealCodeAndEndOfInputReadsAsCtrlEsc) {
  Rig rig;
  OneEntry screen;
  rig.engine.OPEN_SCREEN(screen.screen);
  rig.engine.ARM_KEY(key::kCtrlEnter);
  rig.Press({key::kCtrlEnter});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.engine.LAST_KEY(), key::kCtrlEnter);
  // The empty script delivers Ctrl-Esc, which completes the field at once only because it is armed
  // here.
  rig.engine.ARM_KEY(key::kCtrlEsc);
  rig.engine.FIELD_INPUT();  // the script is over
  EXPECT_EQ(rig.engine.LAST_KEY(), key::kCtrlEsc);
  // Waiting on an exhausted script returns as well, and does not hang.
  rig.engine.WAIT_KEY();
  EXPECT_EQ(rig.engine.LAST_KEY(), key::kCtrlEsc);
}

TEST(Keys, WaitKeyShowsTheBufferFirst) {
  Rig rig;
  const std::array<Item, 1> items = {Text(12, 30, 0xAF, " PRESS ANY KEY ")};
  rig.engine.OPEN_SCREEN(FullScreen(0x4E, kNoBorder, "", items));
  rig.Press({key::F(1)});
  rig.engine.WAIT_KEY();  // no help topic: F1 is an ordinary key
  EXPECT_EQ(rig.engine.LAST_KEY(), key::F(1));
  // One key read means one frame shown; opening the screen does not present the buffer by itself.
  EXPECT_EQ(rig.display.frames, 1);
  EXPECT_EQ(rig.display.last_frame.RowText(12).substr(29, 15), " PRESS ANY KEY ");
}

TEST(Tone, IsOneHundredFiftyHertzForOneHundredSixtyMilliseconds) {
  Rig rig;
  rig.engine.Tone();
  // An assertion rather than an expectation, because the next lines read the first recorded beep.
  ASSERT_EQ(rig.Tones(), 1);
  EXPECT_EQ(rig.speaker.beeps[0].hertz, 150);
  EXPECT_EQ(rig.speaker.beeps[0].milliseconds, 160);
}

// ---- Fatal stops ---------------------------------------------------------------------

TEST(Fatal, FieldOperationsWithoutAnOpenScreenStopWithCode58) {
  Rig rig;
  CellGrid grid;
  // The rig has no screen open, so each operation must stop before it touches a field. They cover
  // input, selection, the three bulk field operations and writing to an item.
  const std::vector<std::function<void()>> operations = {
      [&] { rig.engine.FIELD_INPUT(); },
      [&] { rig.engine.SELECT_FIELD(1); },
      [&] { rig.engine.DISPLAY_FIELDS(); },
      [&] { rig.engine.UPDATE_FIELDS(1); },
      [&] { rig.engine.ERASE_FIELDS(1, 2); },
      [&] { rig.engine.Put(grid.items[1], 5); },
  };
  for (const auto& operation : operations) {
    try {
      operation();
      // Reached only when the operation returned normally. The failure is recorded without ending
      // the test, so the remaining operations are still tried.
      ADD_FAILURE() << "no fatal stop";
    } catch (const quendaro::FatalStopped& stopped) {
      EXPECT_EQ(stopped.error.code, quendaro::error::kNoOpenScreen);
    }
  }
}

}  // namespace
}  // namespace screen
