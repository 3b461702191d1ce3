// Fuzz entry: the whole program, headless, over a file set made of fuzz
// bytes (the input as tests/fileset_fuzz_input.h packs it), with a fixed
// key script: past the opening screen, a month back and forth (the
// calendar's look-ups), the day sheet of a day that the data file holds, two
// lines typed and saved, the same day again rewritten, then out.
//
// Whatever the bytes, the program must not crash, hang (the scripted keys
// abort a program that keeps reading after they ran out) or trip a
// sanitizer; it aborts (so the fuzzer keeps the input) when the run ends with
// a status other than 0 or the halt report's 255, when a halt leaves no
// report, or when a data file that held records comes out emptied.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cell_buffer.h"
#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "platform/help_file.h"
#include "platform/program_exit.h"
#include "screen/key_codes.h"
#include "shell/halt_report.h"
#include "shell/program/program.h"
#include "shell/run_end.h"
#include "shell/values.h"
#include "tests/fileset_fuzz_input.h"
#include "tests/reliability_support.h"

namespace {

const std::string kDirectory = "/fuzz";
constexpr std::size_t kEmptyDataFile = 265;

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "program fuzz: %s\n", what);
  std::abort();
}

// The moment the program starts: on the first day the data file holds, when
// it is a valid date, so that the calendar and the day sheet show records
// made of fuzz bytes; else a fixed day.
platform::LocalDateTime StartTime(const fuzzing::FileSetInput& input) {
  platform::LocalDateTime now{2026, 12, 21, 10, 50, 0, 0};
  if (!input.slot_dates.empty()) {
    const std::int32_t date = input.slot_dates.front();
    if (date >= quendaro::kFirstDaynum && date <= quendaro::kLastDaynum) {
      now.year = quendaro::YEAR_OF(date);
      now.month = quendaro::MONTH_OF(date);
      now.day = quendaro::DAY_OF(date);
    }
  }
  return now;
}

std::vector<int> KeyScript() {
  using namespace screen::key;
  std::vector<int> keys = {
      ' ', kPgUp, kPgDn, kEnter, 'A', 'B', kCtrlEnter,
      // A stop box after the save takes this Enter; else it opens the day again.
      kEnter, kDown, 'C', kCtrlEnter, kEnter, kCtrlEsc, kCtrlEsc, kCtrlEsc};
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzing::FileSetInput input = fuzzing::SplitInput(data, size);
  platform::MemoryFileServices disk(kDirectory);
  for (const auto& [name, bytes] : input.files) disk.SetContents(kDirectory + "/" + name, bytes);
  const std::string data_path = kDirectory + "/" + reliability::kDataName;
  const std::size_t data_before = disk.Contents(data_path).size();

  platform::CellBuffer screen;
  platform::RecordingDisplay display;
  platform::ScriptedKeys keys;
  for (int key : KeyScript()) keys.Push(key);
  platform::RecordingSpeaker speaker;
  platform::FixedClock clock(StartTime(input));
  platform::RecordingPrinter printer;
  platform::InMemoryHelpFiles help_files;
  platform::RecordingProgramExit exit;
  quendaro::RunEnd run_end;
  quendaro::HaltReport halt(screen, display, keys, clock, run_end, exit);

  int status = 0;
  {
    program::Program program({screen, display, keys, speaker, clock, printer, disk, help_files},
                             {halt, run_end, exit}, kDirectory);
    try {
      program.Run();
    } catch (const platform::ProgramExited& exited) {
      status = exited.status;
    }
  }
  if (status != 0 && status != 255) Fault("the run ended with an unknown status");
  if (status == 255 && exit.standard_error.find("ERROR CODE:") == std::string::npos) {
    Fault("a halt without its report");
  }
  if (data_before > kEmptyDataFile && disk.Contents(data_path).size() <= kEmptyDataFile) {
    Fault("a data file that held records was emptied");
  }
  return 0;
}
