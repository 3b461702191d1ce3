// Long runs of random keys over a screen with every field kind: whatever the
// keys, the editors keep to their fields, the texts keep their lengths and the
// cursor stays in the field being edited.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "screen/engine.h"
#include "screen/test_rig.h"

namespace screen {
namespace {

using testing::Rig;

// The items point at the variables above them and the screen refers to the item array, so the
// members must stay in this order and a StormScreen must not be copied or moved while in use.
struct StormScreen {
  quendaro::BYTE index = 1;
  quendaro::BYTE cell = 1;
  std::array<quendaro::FixedString<17>, 4> lines{};
  std::string memo = std::string(100, 'm');  // five rows of 20 in a box of 3
  quendaro::LONG day = 82538;
  std::array<Item, 8> items = {
      Repeat(3, 3, 1, 6, &cell),
      Text(1, 1, 0x70, "ab"),
      GridField(1, 1, 1, 4, 0x0E, "", &cell, true, 1),
      Repeat(4, 1, 1, 0, &index),
      EntryField(6, 10, Picture::kText17, 0x5F, 0x70, "", Variable(lines.data(), 4), 2),
      EntryField(12, 10, Picture::kDate, 0x5F, 0x70, "", &day),
      TextBox(15, 10, 3, 20, 0x1E, 0x70, "", &memo),
      Text(24, 1, 0x4E, "FOOTER"),
  };
  ScreenDefinition screen = FullScreen(0x07, kNoBorder, "", items);
};

bool InFields(int row, int col) {
  // The cells of the 3 by 3 grid start at columns 1, 7 and 13 and are 4 wide, so the last ends at
  // 13 + 4 - 1 = 16. The gaps between them count as inside.
  const bool grid = row >= 1 && row <= 3 && col >= 1 && col <= 16;
  const bool lines = row >= 6 && row <= 9 && col >= 10 && col <= 26;
  const bool date = row == 12 && col >= 10 && col <= 20;
  const bool box = row >= 15 && row <= 17 && col >= 10 && col <= 29;
  return grid || lines || date || box;
}

TEST(EditorStorm, RandomKeysStayInsideTheFields) {
  std::vector<int> pool;
  for (int code = 32; code <= 126; code += 7) pool.push_back(code);
  for (int code = 256; code <= 290; ++code) pool.push_back(code);
  for (int code : {604, 590, key::F(1), key::ShiftF(1), key::F(9), 5000, 0, 31, 511}) {
    pool.push_back(code);
  }
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    Rig rig;
    rig.help_files.files["STORM.HLP"] = "QUENDARO HELP\n@STORM\nsome help\n";
    rig.engine.SET_HELP("STORM", "STORM");
    StormScreen s;
    rig.engine.OPEN_SCREEN(s.screen);
    rig.engine.DISPLAY_FIELDS();
    const platform::CellBuffer opened = rig.cells;
    // The standard fixes this generator's output, so a seed named in a failure replays the same
    // keys.
    std::mt19937 random(seed);
    for (int i = 0; i < 3000; ++i) {
      rig.Press({pool[random() % pool.size()]});
    }
    rig.engine.ARM_KEY(key::kCtrlEsc);
    rig.engine.ARM_KEY(key::F(9));
    int rounds = 0;
    // The cap on rounds ends the loop even if a call takes no key from the queue.
    while (rig.keys.remaining() > 0 && rounds++ < 10000) {
      rig.engine.FIELD_INPUT();
      for (int row = 1; row <= platform::kRows; ++row) {
        for (int col = 1; col <= platform::kCols; ++col) {
          if (!InFields(row, col)) {
            ASSERT_EQ(rig.cells.at(row, col), opened.at(row, col)) << row << "," << col;
          }
        }
      }
      const platform::Cursor& c = rig.display.last_frame.cursor;
      if (c.shape != platform::CursorShape::kHidden) {
        // The cursor may also stand one column past a field's end, such as column 27 after a full
        // 17-character line that ends at 26.
        ASSERT_TRUE(InFields(c.row, c.col) || InFields(c.row, c.col - 1)) << c.row << "," << c.col;
      }
    }
    // Moves the edited contents back into the variables, which the checks below look at.
    rig.engine.UPDATE_FIELDS();
    EXPECT_EQ(s.memo.size(), 100u);
    for (const auto& line : s.lines) EXPECT_EQ(line.str().size(), 17u);
    EXPECT_GE(s.cell, 1);
    EXPECT_LE(s.cell, 9);
  }
}

}  // namespace
}  // namespace screen
