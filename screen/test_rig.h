#pragma once
// For the screen engine's tests: an engine on the headless devices, with
// helpers that read the screen back as text rows and attributes.

#include <string>
#include <string_view>

#include "platform/headless.h"
#include "platform/help_file.h"
#include "screen/engine.h"
#include "shell/fatal.h"

namespace screen::testing {

struct Rig {
  platform::CellBuffer cells;
  platform::RecordingDisplay display;
  platform::ScriptedKeys keys;
  platform::RecordingSpeaker speaker;
  quendaro::ThrowingFatalStop fatal;
  platform::InMemoryHelpFiles help_files;
  Engine engine{Devices{cells, display, keys, speaker, fatal, help_files}};

  // The characters of `count` cells from (row, col).
  std::string Text(int row, int col, int count) const {
    return cells.RowText(row).substr(static_cast<std::size_t>(col - 1),
                                     static_cast<std::size_t>(count));
  }
  int Attr(int row, int col) const { return cells.at(row, col).attr; }
  // True when every cell of the area has the attribute.
  bool AreaAttr(int row, int col, int rows, int cols, int attr) const {
    for (int r = row; r < row + rows; ++r) {
      for (int c = col; c < col + cols; ++c) {
        if (cells.at(r, c).attr != attr) return false;
      }
    }
    return true;
  }
  int Tones() const { return static_cast<int>(speaker.beeps.size()); }
  void Type(std::string_view text) { keys.Type(text); }
  void Press(std::initializer_list<int> codes) { keys.Push(codes); }
};

}  // namespace screen::testing
