// Bytes sent to the terminal for the program's everyday screen changes: one
// move of the calendar's selection bar, a change of month, opening the day
// sheet and one typed character. The real calendar and day sheet run on the
// headless devices; every frame they present goes through the terminal
// renderer, and the bytes between two key reads are the cost of that key.
//
//   terminal_bytes_bench    (counters: bytes per change; time: the whole round)

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "calendar/show_calndar.h"
#include "daysheet/get_quendaro.h"
#include "keyboard/machine.h"
#include "keyboard/module.h"
#include "platform/file_services_fake.h"
#include "platform/headless.h"
#include "platform/help_file.h"
#include "platform/terminal_renderer.h"
#include "screen/engine.h"
#include "screen/key_codes.h"
#include "screen/procedure_frame.h"
#include "storage/appointment_file.h"

namespace {

// Renders each frame as the terminal display would and keeps its size.
class CountingDisplay : public platform::Display {
 public:
  void Present(const platform::CellBuffer& screen) override {
    bytes.push_back(renderer_.Frame(screen).size());
  }
  std::vector<std::size_t> bytes;

 private:
  platform::TerminalRenderer renderer_;
};

// Notes how many frames had been sent when each key was read.
class MarkingKeys : public platform::KeySource {
 public:
  MarkingKeys(platform::KeySource& keys, CountingDisplay& display)
      : keys_(keys), display_(display) {}
  int ReadKey() override {
    marks.push_back(display_.bytes.size());
    return keys_.ReadKey();
  }
  std::optional<int> TryReadKey() override { return keys_.TryReadKey(); }
  std::vector<std::size_t> marks;

 private:
  platform::KeySource& keys_;
  CountingDisplay& display_;
};

struct Program {
  platform::CellBuffer cells;
  CountingDisplay display;
  platform::ScriptedKeys script;
  MarkingKeys keys{script, display};
  platform::RecordingSpeaker speaker;
  platform::RecordingPrinter printer;
  quendaro::ThrowingFatalStop fatal;
  platform::InMemoryHelpFiles help_files;
  platform::FixedClock clock{{2026, 12, 21, 10, 50}};
  platform::MemoryFileServices disk;
  screen::Engine engine{{cells, display, keys, speaker, fatal, help_files}};
  screen::ScreenFrame frame{engine};
  storage::AppointmentFile file{disk, fatal, clock};
  keyboard::Machine machine{cells, printer, script};
  keyboard::Module module{machine, fatal};
  daysheet::GetQuendaro day_sheet{{engine, file, clock, module, [] {}}, fatal};
  calendar::ShowCalndar calendar{engine, file, clock, day_sheet, fatal};

  Program() {
    file.Create();
    calendar.set_frame(&frame);
    day_sheet.set_frame(&frame);
  }

  // Bytes sent between the read of key `i` (0-based) and the next read.
  std::size_t BytesAfterKey(std::size_t i) const {
    return BytesBetween(keys.marks[i], keys.marks[i + 1]);
  }
  // Bytes of frames [from, to).
  std::size_t BytesBetween(std::size_t from, std::size_t to) const {
    std::size_t sum = 0;
    for (std::size_t f = from; f < to; ++f) sum += display.bytes[f];
    return sum;
  }
};

void BM_TerminalBytes(benchmark::State& state) {
  namespace key = screen::key;
  std::size_t first = 0, bar = 0, month = 0, sheet = 0, typed = 0;
  for (auto _ : state) {
    Program p;
    // The calendar: Right moves the bar one day, PgDn shows the next month.
    p.script.Push({key::kRight, key::kPgDn, key::kCtrlEsc});
    p.calendar.Call();
    // The day sheet of 21 January 2027, over the calendar as the terminal
    // last showed it; 'a' is typed on its current line.
    p.script.Push({'a', key::kCtrlEsc});
    std::size_t sheet_key = p.keys.marks.size();
    p.day_sheet.Call({quendaro::DAYNUM_OF(1, 21, 2027)});
    first = p.display.bytes.empty() ? 0 : p.display.bytes[0];
    bar = p.BytesAfterKey(0);
    month = p.BytesAfterKey(1);
    sheet = p.BytesBetween(p.keys.marks[sheet_key - 1] + 0, p.keys.marks[sheet_key]);
    typed = p.BytesAfterKey(sheet_key);
  }
  state.counters["calendar_first_frame_bytes"] = static_cast<double>(first);
  state.counters["bar_move_bytes"] = static_cast<double>(bar);
  state.counters["month_change_bytes"] = static_cast<double>(month);
  state.counters["day_sheet_open_bytes"] = static_cast<double>(sheet);
  state.counters["typed_character_bytes"] = static_cast<double>(typed);
}
BENCHMARK(BM_TerminalBytes)->Unit(benchmark::kMicrosecond);

// The renderer alone: a full frame of every character in changing colours.
void BM_RenderFullFrame(benchmark::State& state) {
  platform::CellBuffer buffer;
  std::size_t bytes = 0;
  int round = 0;
  for (auto _ : state) {
    platform::TerminalRenderer renderer;
    for (int i = 0; i < platform::kRows * platform::kCols; ++i) {
      buffer.at(1 + i / platform::kCols, 1 + i % platform::kCols) = {
          static_cast<std::uint8_t>(i + round), static_cast<std::uint8_t>((i / 7 + round) & 0x7F)};
    }
    ++round;
    bytes = renderer.Frame(buffer).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderFullFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
