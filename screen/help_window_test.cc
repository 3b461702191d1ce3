// The help window and its two messages, with the help file this program ships.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/headless.h"
#include "screen/engine.h"

namespace screen {
namespace {

// Keeps every frame the engine showed, so that a window that came and went
// can be looked at.
class FrameLog : public platform::Display {
 public:
  // Copies the whole buffer, because the engine goes on drawing in the same one. The tests count
  // one frame for each key waited for and pick frames by that number.
  void Present(const platform::CellBuffer& screen) override { frames.push_back(screen); }
  std::vector<platform::CellBuffer> frames;
};

std::string ShippedHelpFile() {
  const char* root = std::getenv("QUENDARO_SOURCE_DIR");
  // Without the variable, the source root is this file's path up to the last "/screen/".
  std::string dir = root != nullptr ? root : std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/screen/"));
  // Binary, so that line ends reach the lookup unchanged; a file that cannot be opened gives an
  // empty text, which then fails the signature check.
  std::ifstream in(dir + "/QUENDARO.HLP", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether any row of the frame holds the text.
bool Shows(const platform::CellBuffer& frame, std::string_view text) {
  for (int row = 1; row <= platform::kRows; ++row) {
    if (frame.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// An engine on recording devices with three fields, numbered without the other items: 1 the grid,
// 2 the entry line, 3 the text box. The devices are declared before the engine that uses them, and
// the items before the screen built from them. The items hold addresses of members of this object,
// so a copy would work on the original's variables.
struct HelpRig {
  platform::CellBuffer cells;
  FrameLog display;
  platform::ScriptedKeys keys;
  platform::RecordingSpeaker speaker;
  quendaro::ThrowingFatalStop fatal;
  platform::InMemoryHelpFiles help_files;
  Engine engine{Devices{cells, display, keys, speaker, fatal, help_files}};

  quendaro::BYTE cell = 1;
  quendaro::FixedString<17> line;
  quendaro::FixedString<375> remark;
  std::array<Item, 5> items = {
      Repeat(2, 1, 1, 0, &cell),
      Text(1, 1, 0x70, "DAY"),
      GridField(1, 1, 1, 10, 0x0E, "CALENDAR", &cell, true, 1),
      EntryField(20, 11, Picture::kText17, 0x5F, 0x70, "", &line),
      TextBox(3, 4, 5, 75, 0x1E, 0x70, "COMMENTS", &remark),
  };
  ScreenDefinition screen = FullScreen(0x4E, kNoBorder, "APPOINT", items);

  HelpRig() {
    help_files.files["QUENDARO.HLP"] = ShippedHelpFile();
    engine.SET_HELP("QUENDARO");
    engine.OPEN_SCREEN(screen);
  }
};

TEST(HelpWindow, ShowsTheTopicOfTheFieldOrOfTheScreenNearTheCursor) {
  struct Case {
    int field;
    int help_key;
    const char* title;
  };
  const Case cases[] = {
      {1, key::F(1), "THE CALENDAR"},
      {2, key::ShiftF(1), "THE DAY SHEET"},  // the line has no topic: the screen's
      {3, key::F(1), "THE REMARK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    HelpRig rig;
    rig.engine.SELECT_FIELD(c.field);
    rig.engine.ARM_KEY(key::kCtrlEsc);
    // The help key opens the window, 'x' is used up in closing it, and the armed Ctrl-Esc ends
    // whichever field is being edited.
    rig.keys.Push({c.help_key, 'x', key::kCtrlEsc});
    rig.engine.FIELD_INPUT();
    EXPECT_EQ(rig.keys.remaining(), 0u);
    ASSERT_EQ(rig.display.frames.size(), 3u);
    const platform::CellBuffer& help = rig.display.frames[1];
    EXPECT_TRUE(Shows(help, c.title));
    EXPECT_FALSE(Shows(rig.display.frames[2], c.title));  // the next key removed it
    // Equal cells show both that the area was restored and that 'x' was not typed into the field.
    EXPECT_EQ(rig.display.frames[2].cells(), rig.display.frames[0].cells());
    EXPECT_TRUE(rig.speaker.beeps.empty());
    EXPECT_EQ(rig.engine.LAST_KEY(), key::kCtrlEsc);
  }
}

TEST(HelpWindow, LiesBelowTheCursorOrAboveItWhenThereIsNoRoom) {
  struct Case {
    int lines;       // of the topic
    int bottom_row;  // where the window's frame ends
  };
  // With the cursor at row 20, a window of 3 lines takes 5 rows, 21 to 25, and just fits. With 4
  // lines it would need 6 rows and end at 26, so it starts at 20 - 6 = 14 instead and ends at 19,
  // just above the cursor.
  for (const Case& c : {Case{3, 25}, Case{4, 19}}) {
    HelpRig rig;
    std::string file = "QUENDARO HELP\n@APPOINT\n";
    for (int i = 0; i < c.lines; ++i) file += "line\n";
    rig.help_files.files["QUENDARO.HLP"] = file;
    rig.engine.SELECT_FIELD(2);  // the line at row 20, column 11
    rig.engine.ARM_KEY(key::kCtrlEsc);
    rig.keys.Push({key::F(1), 'x', key::kCtrlEsc});
    rig.engine.FIELD_INPUT();
    const platform::CellBuffer& help = rig.display.frames[1];
    // Column 9 is the cursor's 11 less 2, which puts the text at column 11 itself.
    EXPECT_EQ(help.at(c.bottom_row, 9).ch, 0xC0) << c.lines;  // bottom-left corner
    EXPECT_EQ(help.at(c.bottom_row - c.lines, 11).ch, 'l') << c.lines;
    EXPECT_EQ(help.cursor.shape, platform::CursorShape::kHidden);
    EXPECT_EQ(rig.display.frames[2].cursor.shape, platform::CursorShape::kUnderline);
  }
}

TEST(HelpWindow, MessagesWithTheToneWhenThereIsNoHelp) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // QUENDARO.HLP
    const char* message;
  };
  // The text starting with \x7F is split because the hex escape would otherwise take the E as a
  // digit, and its length is given because it ends in NUL bytes.
  const Case cases[] = {
      {"no file", std::nullopt, "No help is available"},
      {"not a help file", std::string("\x7F" "ELF\x02\x01\x01\0\0", 9), "No help is available"},
      {"too big", std::string(platform::kMaxHelpFileBytes + 1, 'A'), "No help is available"},
      {"no such topic", std::string("QUENDARO HELP\n@OTHER\ntext\n"),
       "No help for this topic can be found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HelpRig rig;
    rig.help_files.files.clear();
    if (c.file) rig.help_files.files["QUENDARO.HLP"] = *c.file;
    rig.engine.SELECT_FIELD(2);
    rig.keys.Push({key::F(1), key::kEsc});  // Esc only removes the message
    rig.keys.Type("A");
    rig.keys.Push({key::kEnter});
    rig.engine.FIELD_INPUT();
    EXPECT_EQ(rig.line.str()[0], 'A');  // the edit went on
    ASSERT_EQ(rig.speaker.beeps.size(), 1u);
    const platform::CellBuffer& box = rig.display.frames[1];
    const std::string message = c.message;
    // Of the box's 40 columns 38 are inside. A message of 20 characters gets 9 blanks before it,
    // one of 35 gets 2; screen column 21 + lead is index 20 + lead in the row's text.
    const int lead = (38 - static_cast<int>(message.size()) + 1) / 2;
    EXPECT_EQ(box.RowText(10).substr(20 + lead, message.size()), message);
    EXPECT_EQ(box.at(9, 20).ch, 0xDA);   // the box: rows 9-11, columns 20-59
    EXPECT_EQ(box.at(11, 59).ch, 0xD9);
    EXPECT_EQ(box.at(10, 20).attr, 0x4F);
    EXPECT_EQ(rig.display.frames[2].cells(), rig.display.frames[0].cells());
  }
}

TEST(HelpWindow, HelpKeysAreOrdinaryWithoutATopic) {
  HelpRig rig;
  quendaro::FixedString<17> plain;
  const std::array<Item, 1> items = {EntryField(1, 1, Picture::kText17, 0x07, 0x70, "", &plain)};
  const ScreenDefinition bare = FullScreen(0x07, kNoBorder, "", items);
  rig.engine.OPEN_SCREEN(bare);
  rig.keys.Push({key::F(1), key::kEnter});
  rig.engine.FIELD_INPUT();
  EXPECT_EQ(rig.speaker.beeps.size(), 1u);  // the line's tone for an unknown key
  // One frame for each key read, and none for a help window.
  EXPECT_EQ(rig.display.frames.size(), 2u);
  // With a default topic from SET_HELP, F1 shows it, here and while waiting.
  rig.engine.SET_HELP(std::nullopt, "calendar");
  EXPECT_EQ(rig.engine.HelpTopic(), "CALENDAR");
  rig.keys.Push({key::F(1), 'x', 'y'});
  rig.engine.WAIT_KEY();
  EXPECT_EQ(rig.engine.LAST_KEY(), 'y');
  // Counted on from the two frames above: 2 is the wait, 3 the window.
  EXPECT_TRUE(Shows(rig.display.frames[3], "THE CALENDAR"));
}

TEST(HelpWindow, FileNameGetsItsExtensionAndNeverADirectory) {
  HelpRig rig;
  rig.help_files.files["OTHER.TXT"] = ShippedHelpFile();
  rig.engine.SET_HELP("OTHER.TXT");
  // Passing nullopt sets the topic and keeps the file name given just before.
  rig.engine.SET_HELP(std::nullopt, "COMMENTS");
  rig.keys.Push({key::F(1), 'x', 'y'});
  rig.engine.WAIT_KEY();
  EXPECT_TRUE(Shows(rig.display.frames[1], "THE REMARK"));
  rig.engine.SET_HELP("../QUENDARO");
  rig.keys.Push({key::F(1), 'x', 'y'});
  rig.engine.WAIT_KEY();
  // QUENDARO.HLP is still among the files, so the message shows that the name with a directory did
  // not reach it.
  EXPECT_TRUE(Shows(rig.display.frames[4], "No help is available"));
}

}  // namespace
}  // namespace screen
