// The screen engine's own work, on the headless devices: what a screen of the
// day sheet's shape costs to open, fill and close, what one keystroke costs in
// an entry field, and one move of a selection bar over the calendar's grid.
#include <benchmark/benchmark.h>

#include <array>

#include "platform/headless.h"
#include "screen/engine.h"
#include "screen/test_rig.h"

namespace {

using namespace screen;  // NOLINT
using screen::testing::Rig;

struct Sheet {
  quendaro::BYTE slot = 1;
  std::array<quendaro::FixedString<17>, 48> lines{};
  quendaro::FixedString<375> remark;
  std::array<Item, 6> items = {
      Text(1, 1, 0x4E, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB"),
      Repeat(16, 3, 1, 26, &slot),
      PictureField(9, 3, Picture::kTime, 0x4E, 1),
      EntryField(9, 11, Picture::kText17, 0x5F, 0x70, "", Variable(lines.data(), 48), 1),
      TextBox(3, 4, 5, 75, 0x1E, 0x70, "COMMENTS", &remark),
      Text(25, 1, 0x2F, "F1 help"),
  };
  ScreenDefinition screen = Window(25, 80, 1, 1, 0x4E, kNoBorder, "APPOINT", items);
};

void BM_OpenFillCloseDaySheetShape(benchmark::State& state) {
  Rig rig;
  Sheet sheet;
  for (int k = 0; k < 48; ++k) sheet.lines[k] = "APPOINTMENT";
  for (auto _ : state) {
    rig.engine.OPEN_SCREEN(sheet.screen);
    for (sheet.slot = 1; sheet.slot <= 48; ++sheet.slot) {
      rig.engine.Put(sheet.items[2], Engine::PICTURE_TEXT(1 + (sheet.slot - 1) * 180000,
                                                          Picture::kTime));
      rig.engine.DISPLAY_FIELDS(1);
    }
    rig.engine.DISPLAY_FIELDS(2);
    rig.engine.CLOSE_SCREEN(sheet.screen);
  }
}
BENCHMARK(BM_OpenFillCloseDaySheetShape);

// 16 characters and Enter into one line; the figure is per keystroke.
void BM_EntryKeystroke(benchmark::State& state) {
  Rig rig;
  Sheet sheet;
  rig.engine.OPEN_SCREEN(sheet.screen);
  for (auto _ : state) {
    state.PauseTiming();
    rig.keys.Type("DENTIST AT 10:30");
    rig.keys.Push(key::kEnter);
    rig.engine.SELECT_FIELD(1);
    state.ResumeTiming();
    rig.engine.FIELD_INPUT();
  }
  state.SetItemsProcessed(state.iterations() * 17);
}
BENCHMARK(BM_EntryKeystroke);

// The calendar's bar: 41 moves right over a full 6 x 7 grid, then Enter.
void BM_GridMove(benchmark::State& state) {
  Rig rig;
  quendaro::BYTE cell = 1;
  const std::array<Item, 3> items = {
      Repeat(6, 7, 4, 11, &cell),
      PictureField(2, 6, Picture::kTwoDigit, 0x70, 1),
      GridField(2, 2, 3, 10, 0x0E, "CALENDAR", &cell, true, 1),
  };
  const ScreenDefinition calendar = Window(25, 80, 1, 1, 0x70, 0, "", items);
  rig.engine.OPEN_SCREEN(calendar);
  for (int k = 1; k <= 42; ++k) {
    cell = static_cast<quendaro::BYTE>(k);
    rig.engine.Put(items[1], k);
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 41; ++i) rig.keys.Push(key::kRight);
    rig.keys.Push(key::kEnter);
    cell = 1;
    state.ResumeTiming();
    rig.engine.FIELD_INPUT();
  }
  state.SetItemsProcessed(state.iterations() * 42);
}
BENCHMARK(BM_GridMove);

}  // namespace

BENCHMARK_MAIN();
