#pragma once
// The keys of a random user, drawn according to the screen in front of them:
// on the calendar mostly bar movements, paging and Enter; on the day sheet
// mostly typing and the editing keys, with now and then a save, a print, the
// remark keys or a Ctrl-Esc; and on every screen a share of keys from the
// whole key table (character keys 32-255, special keys 256-290, Ctrl and Alt
// letters, the F-keys with every modifier) and a few codes no key produces.

#include <random>
#include <string_view>

#include "platform/cell_buffer.h"

namespace random_keys {

// What the program is waiting on, read from the screen.
enum class Screen { kOpening, kCalendar, kDaySheet, kStopBox, kOther };
Screen ScreenOf(const platform::CellBuffer& screen);
std::string_view ScreenName(Screen screen);

class KeyMix {
 public:
  explicit KeyMix(std::mt19937& random) : random_(random) {}

  // A key for that screen. On the calendar Ctrl-Esc, which ends the program,
  // comes only about once in 3000 keys, so that a run is long but a restart
  // still happens now and then.
  int Next(Screen screen);

  // A key from the whole table, or one of the codes outside it.
  int AnyKey();

 private:
  int Calendar();
  int DaySheet();
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::mt19937& random_;
};

}  // namespace random_keys
