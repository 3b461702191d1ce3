// Bytes sent to the terminal for the program's everyday screen changes: one
// move of the calendar's selection bar, a change of month, opening the day
// sheet and one typed character. The whole program runs on the headless
// devices; every frame it presents goes through the terminal renderer, and
// the bytes between two keystrokes are the cost of the first.
//
//   terminal_bytes_bench    (counters: bytes per change; time: the whole run)

#include <benchmark/benchmark.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "platform/help_file.h"
#include "platform/program_exit.h"
#include "platform/terminal/terminal_renderer.h"
#include "screen/key_codes.h"
#include "shell/fatal.h"
#include "shell/program/program.h"
#include "shell/run_end.h"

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

// A user who types the next key only after seeing the screen: no key is
// there until a frame has been presented since the last one. Notes how many
// frames had been sent when each key was handed out.
class UserKeys : public platform::KeySource {
 public:
  UserKeys(std::vector<int> keys, const CountingDisplay& display)
      : keys_(std::move(keys)), display_(display) {}
  int ReadKey() override {
    if (next_ == keys_.size()) return platform::kEndOfInput;
    return HandOut();
  }
  std::optional<int> TryReadKey() override {
    if (next_ == keys_.size() || display_.bytes.size() == last_frames_) return std::nullopt;
    return HandOut();
  }
  std::vector<std::size_t> marks;  // frames sent before key i

 private:
  int HandOut() {
    last_frames_ = display_.bytes.size();
    marks.push_back(last_frames_);
    return keys_[next_++];
  }
  std::vector<int> keys_;
  const CountingDisplay& display_;
  std::size_t next_ = 0;
  std::size_t last_frames_ = static_cast<std::size_t>(-1);
};

struct Run {
  platform::CellBuffer cells;
  CountingDisplay display;
  UserKeys keys;
  platform::RecordingSpeaker speaker;
  platform::RecordingPrinter printer;
  platform::FixedClock clock{{2026, 12, 21, 10, 50}};
  platform::MemoryFileServices disk;
  platform::InMemoryHelpFiles help_files;
  quendaro::ThrowingFatalStop fatal;
  quendaro::RunEnd run_end;
  platform::RecordingProgramExit exit;
  program::Program program{{cells, display, keys, speaker, clock, printer, disk, help_files},
                           {fatal, run_end, exit}};

  explicit Run(std::vector<int> script) : keys(std::move(script), display) { program.Run(); }

  // Bytes sent after key i was handed out, up to the next key.
  std::size_t BytesAfterKey(std::size_t i) const {
    std::size_t to = i + 1 < keys.marks.size() ? keys.marks[i + 1] : display.bytes.size();
    std::size_t sum = 0;
    for (std::size_t f = keys.marks[i]; f < to; ++f) sum += display.bytes[f];
    return sum;
  }
};

void BM_TerminalBytes(benchmark::State& state) {
  namespace key = screen::key;
  // Any key past the opening screen; Right moves the bar a day; PgDn turns
  // the month; Enter opens the day sheet; 'a' is typed on its line; Ctrl-Esc
  // leaves the sheet and then the calendar.
  const std::vector<int> script = {key::F(2), key::kRight,   key::kPgDn,   key::kEnter,
                                   'a',       key::kCtrlEsc, key::kCtrlEsc};
  std::size_t calendar = 0, bar = 0, month = 0, sheet = 0, typed = 0;
  for (auto _ : state) {
    Run run(script);
    if (run.keys.marks.size() != script.size()) {
      state.SkipWithError("the program did not read every key of the script");
      break;
    }
    calendar = run.BytesAfterKey(0);
    bar = run.BytesAfterKey(1);
    month = run.BytesAfterKey(2);
    sheet = run.BytesAfterKey(3);
    typed = run.BytesAfterKey(4);
  }
  state.counters["calendar_open_bytes"] = static_cast<double>(calendar);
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
