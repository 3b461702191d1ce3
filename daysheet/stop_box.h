#pragma once
// The stop box: the day sheet's report of a save that failed. A window of
// 7 rows x 50 columns at row 10, column 16, white on red, framed by a double
// line, with a shadow one column wide on its right and one row deep below it
// (blanks, light grey on black; each stretch a window of its own, so that what
// lies under it comes back):
//
//   ╔════════════════════════════════════════════════╗
//   ║               Program Stop  1.01               ║
//   ║                                                ║
//   ║               'RECORD NOT FOUND'               ║
//   ║                                                ║
//   ║  Press Esc to quit program, Enter to continue  ║
//   ╚════════════════════════════════════════════════╝
//
// It waits for a key: Esc, Ctrl-Esc or Ctrl-Q quit, Enter or Ctrl-Enter go
// on; any other key (F1 and Shift-F1 too: the box has no help) sounds the
// warning tone. The box is taken away, and what
// lay under it restored, before Show returns.

#include <array>
#include <string>
#include <string_view>

#include "screen/engine.h"
#include "screen/screen_definition.h"

namespace daysheet {

class StopBox {
 public:
  enum class Choice { kContinue, kQuit };

  // `version` is the program's version text shown in the title.
  explicit StopBox(std::string_view version);
  StopBox(const StopBox&) = delete;
  StopBox& operator=(const StopBox&) = delete;

  Choice Show(screen::Engine& engine, std::string_view error_text);

 private:
  std::string title_;
  std::array<std::string, 3> frame_rows_;  // top, middle, bottom
  std::array<screen::Item, 10> box_items_;
  std::array<screen::Item, 0> no_items_;
  screen::ScreenDefinition box_;
  screen::ScreenDefinition shadow_right_;
  screen::ScreenDefinition shadow_below_;
};

}  // namespace daysheet
