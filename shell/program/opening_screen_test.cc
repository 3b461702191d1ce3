// The opening screen cell for cell, and ENTER's one key.
#include "shell/program/opening_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "screen/key_codes.h"
#include "screen/procedure_frame.h"
#include "screen/test_rig.h"
#include "shell/program/enter.h"
#include "storage/appointment_file.h"

namespace program {
namespace {

// The characters in plain letters: a ╓  b ╥  c ╖  | ║  d ╙  e ╨  f ╜  - ─
// g ┌  h ┐  i └  j ┘  ! │  < ◄
const char* const kCharacters[25] = {
    "abb--------------------------------------------------------------------------bbc",
    "|||                                                                          |||",
    "|||                                                                          |||",
    "|||        g-h  g-h  g-h  g-h  g-h  g-h  g-h  g-h  g-h  g-h  g-h             |||",
    "|||        !M!  !O!  !R!  !V!  !E!  !L!  !A!  !N!  !D!  !I!  !S!             |||",
    "|||        i-j  i-j  i-j  i-j  i-j  i-j  i-j  i-j  i-j  i-j  i-j             |||",
    "|||                                                                          |||",
    "|||                                                                          |||",
    "|||                                                                          |||",
    "|||                g-h  g-h  g-h  g-h  g-h  g-h  g-h  g-h                    |||",
    "|||                !T!  !E!  !R!  !Q!  !U!  !A!  !L!  !E!                    |||",
    "|||                i-j  i-j  i-j  i-j  i-j  i-j  i-j  i-j                    |||",
    "|||                                                                          |||",
    "|||                                                                          |||",
    "|||                                                                          |||",
    "|||                                                                          |||",
    "|||                                                                          |||",
    "|||      g---------------h                              a---------------c    |||",
    "|||      ! PRESS ANY KEY !<-----------                  | VERSION 1.01  |    |||",
    "|||      i---------------j                              |               |    |||",
    "|||                                                     |               |    |||",
    "|||                                                     d---------------f    |||",
    "|||                                                                          |||",
    "|||                                                                          |||",
    "dee--------------------------------------------------------------------------eef",
};
// One letter per cell, laid over kCharacters row for row, since the shadows fall on blank cells
// that kCharacters cannot show. The first tile gives the pattern: M in columns 12-14 of rows 4-6,
// k in column 15 of rows 5 and 6, then k in columns 13-15 of row 7. In row 19 the pointer is w in
// columns 27-28 and W in 29-38.
const char* const kColours[25] = {
    "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
    "WWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRMMMRRMMMRRMMMRRMMMRRMMMRRMMMRRMMMRRMMMRRMMMRRMMMRRMMMRRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRRkkkRRkkkRRkkkRRkkkRRkkkRRkkkRRkkkRRkkkRRkkkRRkkkRRkkkRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRRRRRRRRRMMMRRMMMRRMMMRRMMMRRMMMRRMMMRRMMMRRMMMRRRRRRRRRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRRRRRRRRRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRRRRRRRRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRRRRRRRRRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRMMMkRRRRRRRRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRRRRRRRRRRkkkRRkkkRRkkkRRkkkRRkkkRRkkkRRkkkRRkkkRRRRRRRRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWW",
    "WWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWW",
    "WWWRRRRRRGGGGGGGGGGGGGGGGGRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRCCCCCCCCCCCCCCCCCRRRRWWW",
    "WWWRRRRRRGBBBBBBBBBBBBBBBGwwWWWWWWWWWWRRRRRRRRRRRRRRRRRRCCCCCCCCCCCCCCCCCRRRRWWW",
    "WWWRRRRRRGGGGGGGGGGGGGGGGGwwRRRRRRRRRRRRRRRRRRRRRRRRRRRRCCCCCCCCCCCCCCCCCppRRWWW",
    "WWWRRRRRRRRwwwwwwwwwwwwwwwwwRRRRRRRRRRRRRRRRRRRRRRRRRRRRCCCCCCCCCCCCCCCCCppRRWWW",
    "WWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRCCCCCCCCCCCCCCCCCppRRWWW",
    "WWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRpppppppppppppppppRRWWW",
    "WWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWW",
    "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
};
// The colours: W white on red (frame), R yellow on red (the screen), M yellow
// on magenta (tiles), k yellow on black (tile shadows), G white on green (key
// box), B the same blinking, w white on black (pointer, key box shadow), C
// white on cyan (version box), p light magenta on black (its shadow).
const std::map<char, int> kAttributes = {{'W', 0x4F}, {'R', 0x4E}, {'M', 0x5E},
                                         {'k', 0x0E}, {'G', 0x2F}, {'B', 0xAF},
                                         {'w', 0x0F}, {'C', 0x3F}, {'p', 0x0D}};

// Swaps each drawing letter for its code page 437 character, one for one, so a row of 80 stays 80
// long. A character with no entry is kept, which lets capitals, digits and spaces stand for
// themselves. The art can therefore hold none of the table's keys as plain text.
std::string Cp437(std::string_view art) {
  static const std::map<char, char> kLines = {
      {'a', '\xD6'}, {'b', '\xD2'}, {'c', '\xB7'}, {'|', '\xBA'}, {'d', '\xD3'},
      {'e', '\xD0'}, {'f', '\xBD'}, {'-', '\xC4'}, {'g', '\xDA'}, {'h', '\xBF'},
      {'i', '\xC0'}, {'j', '\xD9'}, {'!', '\xB3'}, {'<', '\x11'}};
  std::string out(art);
  for (char& ch : out) {
    if (auto it = kLines.find(ch); it != kLines.end()) ch = it->second;
  }
  return out;
}

// Draws the screen on a fresh rig and checks the characters row by row and the attributes cell by
// cell. Screen rows and columns count from 1 and the tables from 0, hence each - 1.
TEST(OpeningScreen, CellForCell) {
  screen::testing::Rig rig;
  rig.engine.OPEN_SCREEN(OpeningScreen());
  for (int row = 1; row <= 25; ++row) {
    // A row of the art with the wrong length ends the test here, so a typing slip is not mistaken
    // for a drawing fault.
    ASSERT_EQ(std::string(kCharacters[row - 1]).size(), 80u) << row;
    EXPECT_EQ(rig.cells.RowText(row), Cp437(kCharacters[row - 1])) << "row " << row;
    for (int col = 1; col <= 80; ++col) {
      // at throws on a letter that kAttributes lacks, so a mistyped colour fails the test rather
      // than passing as attribute 0.
      EXPECT_EQ(rig.Attr(row, col), kAttributes.at(kColours[row - 1][col - 1]))
          << "row " << row << " col " << col;
    }
  }
}

// Four sorts of key, a character, Enter, a function key and Ctrl-Esc, must end the wait alike.
// Each gets its own rig, so the counts of keys, tones and open screens start afresh.
TEST(Enter, AnyKeyEndsTheOpeningScreen) {
  for (int key : {int{'x'}, screen::key::kEnter, screen::key::F(1), screen::key::kCtrlEsc}) {
    screen::testing::Rig rig;
    screen::ScreenFrame frame(rig.engine);
    platform::MemoryFileServices disk;
    platform::FixedClock clock;
    storage::AppointmentFile appointments(disk, rig.fatal, clock);
    Enter enter(rig.engine, appointments, rig.fatal);
    enter.set_frame(&frame);
    // Both keys are queued before the call, so the wait finds one at once. The 'y' is there to be
    // left: a second read would bring the remaining count to 0.
    rig.keys.Push({key, 'y'});
    enter.Call();
    // The opening screen was shown while the key was awaited, and is gone.
    EXPECT_EQ(rig.display.last_frame.RowText(19).substr(10, 15), " PRESS ANY KEY ");
    EXPECT_EQ(rig.engine.OpenScreens(), 0);
    EXPECT_EQ(rig.keys.remaining(), 1u) << key;  // one key, and only one, was read
    EXPECT_EQ(rig.Tones(), 0);
  }
}

// A second copy, or read-only files: row 15 says so, centred between the
// frame's sides; a copy that may write shows row 15 blank.
TEST(Enter, ACopyThatOnlyReadsSaysSoAndWhy) {
  // One way the set may be opened: the flags choose what stands in the way of writing, and row15
  // is what must then be shown.
  struct Case {
    const char* name;
    bool read_only_files;
    bool another_copy;
    std::string row15;  // columns 4-77
  };
  const std::string blank(74, ' ');
  // Works out the expected row by CENTRED rather than by Enter's own sum, so the two check each
  // other. The 68-character text leaves 6 of the 74 columns, 3 on each side.
  const auto centred = [](std::string_view text) { return quendaro::CENTRED(text, 74); };
  const Case kCases[] = {
      {"may write", false, false, blank},
      {"another copy holds the set", false, true,
       centred(" ANOTHER COPY OF THE CALENDAR HOLDS THE FILES: THIS COPY ONLY READS ")},
      {"read-only files", true, false,
       centred(" THE FILES CANNOT BE WRITTEN HERE: THIS COPY ONLY READS ")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    screen::testing::Rig rig;
    screen::ScreenFrame frame(rig.engine);
    platform::MemoryFileServices disk;
    platform::FixedClock clock;
    storage::AppointmentFile first(disk, rig.fatal, clock);
    first.Create();
    // Left open, first goes on holding the set on the same disk while appointments opens it, which
    // is what makes the second copy a reader.
    if (!c.another_copy) first.Close();
    // Set after Create, which has to write the files, and before Open, which has to meet the
    // marks.
    for (const char* name : {"QUENDARO.DAT", "QUENDARO.K01", "QUENDARO.MEM"}) {
      disk.SetReadOnly(disk.FullPath(name), c.read_only_files);
    }
    storage::AppointmentFile appointments(disk, rig.fatal, clock);
    appointments.Open();
    // A set that can only be read still opens with code 0; the reason comes from WriteRefusal, not
    // from the error code.
    ASSERT_EQ(appointments.ErrorCode(), 0);
    Enter enter(rig.engine, appointments, rig.fatal);
    enter.set_frame(&frame);
    rig.keys.Push('x');
    enter.Call();
    const platform::CellBuffer& shown = rig.display.last_frame;
    EXPECT_EQ(shown.RowText(15).substr(3, 74), c.row15);
    // The blank row gives npos, and there is then no notice whose colour could be checked. For the
    // 68-character text the first letter is at index 4, after 3 blanks and its own leading space,
    // so the cell looked at is column 4 + 4 = 8.
    const std::size_t first_char = c.row15.find_first_not_of(' ');
    if (first_char != std::string::npos) {
      EXPECT_EQ(shown.at(15, 4 + static_cast<int>(first_char)).attr, 0x70);
      EXPECT_EQ(shown.at(15, 3).attr, 0x4F) << "the frame stays";
    }
    // The notice must leave no engine colour set, as the calendar's screen is drawn next with the
    // same engine.
    EXPECT_EQ(rig.engine.CurrentColour(), std::nullopt) << "the screens keep their own colours";
  }
}

}  // namespace
}  // namespace program
