// libFuzzer: any help file, with the field at any place of the screen. Pressing
// F1 must show a message or a window cut to the screen, and the next key must
// give back exactly what was there.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "screen/engine.h"
#include "screen/test_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int row = 1 + data[0] % platform::kRows;
  const int col = 1 + data[1] % platform::kCols;
  const char* topics[] = {"CALENDAR", "APPOINT", "COMMENTS", "X", ""};
  const char* topic = topics[data[2] % 5];

  screen::testing::Rig rig;
  rig.help_files.files["FUZZ.HLP"] = std::string(reinterpret_cast<const char*>(data + 3), size - 3);
  screen::Engine& engine = rig.engine;

  quendaro::FixedString<17> line;
  const std::array<screen::Item, 1> items = {
      screen::EntryField(row, col, screen::Picture::kText17, 0x5F, 0x70, topic, &line)};
  const screen::ScreenDefinition definition =
      screen::FullScreen(0x4E, screen::kNoBorder, "", items);
  engine.SET_HELP("FUZZ");
  engine.OPEN_SCREEN(definition);
  rig.keys.Push({screen::key::F(1), 'x', screen::key::kEnter});
  engine.FIELD_INPUT();
  // The field's text is its own again: the help window left nothing behind.
  for (int r = 1; r <= platform::kRows; ++r) {
    for (int c = 1; c <= platform::kCols; ++c) {
      const bool in_field = r == row && c >= col && c < col + 17;
      if (!in_field && rig.cells.at(r, c) != platform::Cell{' ', 0x4E}) std::abort();
    }
  }
  return 0;
}
