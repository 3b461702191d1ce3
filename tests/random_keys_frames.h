#pragma once
// The cells of the calendar and of the day sheet that never change while the
// screen is up: frames, lines, labels and the key legend. A write that falls
// outside its field (past column 80 into the next row, onto a frame, into
// another field's column) or a window that does not give back what lay under
// it changes one of them; so the random user compares them, character by
// character, with the first calendar and the first day sheet of each run,
// whenever no help window or message covers the screen.

#include <array>
#include <optional>
#include <string>

#include "platform/cell_buffer.h"
#include "tests/random_keys_mix.h"

namespace random_keys {

// Whether the cell at row, col of that screen is one that never changes.
bool IsFixedCell(Screen screen, int row, int col);

class FixedCells {
 public:
  // Forgets the screens seen (a new start of the program).
  void Reset() { seen_ = {}; }
  // The first fixed cell of a calendar or day sheet that differs from the
  // first one seen, in words; nothing when all agree (or for other screens).
  std::optional<std::string> Check(Screen screen, const platform::CellBuffer& cells);

 private:
  std::array<std::optional<platform::CellBuffer>, 2> seen_;  // calendar, day sheet
};

}  // namespace random_keys
