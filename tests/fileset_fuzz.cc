// Fuzz entry: a file set made of fuzz bytes, opened as the program opens it,
// then the calendar's lookups, a save of a new day and the rewrites of two
// days, as the day sheet makes them.
//
// Input: byte 0 says which files exist (bit 0 the data file, bit 1 the key
// file, bit 2 the memo file); bytes 1-2 and 3-4 are the lengths of the data
// and key file (little-endian, cut to what is left); then the data file's
// bytes, the key file's, and the rest is the memo file.
//
// Whatever the bytes, the program must not crash, hang or trip a sanitizer,
// and it aborts (so the fuzzer keeps the input) when:
//   - a data file that exists is created anew (one that never got its
//     header counts as missing);
//   - a file set whose opening failed was written to;
//   - the rebuild's sort file is left behind;
//   - a save that reported success does not read back as saved.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/memory_file_services.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "tests/fileset_fuzz_input.h"
#include "tests/reliability_support.h"

namespace {

using reliability::Day;

const std::string kDirectory = "/fuzz";

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "file set fuzz: %s\n", what);
  std::abort();
}

Day NewDay(std::int32_t date, int remark_length, char fill) {
  Day day = reliability::BlankDay(date);
  day.replace(4 + 17 * 10, 6, std::string(6, fill));
  day[820] = 1;
  for (int i = 0; i < remark_length; ++i)
    day[storage::kRecordLength + i] = static_cast<char>(fill + i % 5);
  return day;
}

// Saves and requires that a successful save reads back.
void SaveAndCheck(storage::AppointmentFile& file, const Day& day) {
  if (reliability::SaveDay(file, day) != 0) return;
  std::optional<Day> back = reliability::ReadDay(file, reliability::DateOf(day));
  if (!back || *back != day) Fault("a saved day does not read back as saved");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzing::FileSetInput input = fuzzing::SplitInput(data, size);
  platform::MemoryFileServices disk(kDirectory);
  for (const auto& [name, bytes] : input.files) disk.SetContents(kDirectory + "/" + name, bytes);
  const auto before = disk.Snapshot();
  // A file that creating the set left without its header (empty, or zeros no
  // longer than the empty file) counts as missing and may be made anew.
  const auto never_written = [&](const std::string& name, std::size_t empty_size) {
    auto file = input.files.find(name);
    return file != input.files.end() && file->second.size() <= empty_size &&
           std::all_of(file->second.begin(), file->second.end(),
                       [](std::uint8_t b) { return b == 0; });
  };
  const bool had_data = input.files.count(reliability::kDataName) != 0 &&
                        !never_written(reliability::kDataName, 265);
  const bool memo_never_written = never_written(reliability::kMemoName, 6);

  quendaro::ThrowingFatalStop fatal;
  std::optional<reliability::OpenOutcome> start;
  try {
    storage::AppointmentFile file(disk, fatal, reliability::TestClock(), kDirectory);
    start = reliability::OpenAsProgram(file);
    if (start->created && had_data) Fault("an existing data file was created anew");
    if (start->final_code == 0) {
      for (std::int32_t date : input.slot_dates) reliability::ReadDay(file, date);
      SaveAndCheck(file, NewDay(70000, 300, 'a'));
      if (!input.slot_dates.empty()) {
        SaveAndCheck(file, NewDay(input.slot_dates.front(), 375, 'b'));
        SaveAndCheck(file, NewDay(input.slot_dates.back(), 10, 'c'));
      }
    } else {
      // The program goes on; the calendar's first lookup opens the file again.
      reliability::ReadDay(file, 70000);
    }
  } catch (const quendaro::FatalStopped&) {
  }
  const auto after = disk.Snapshot();
  if (after.count(kDirectory + "/" + reliability::kSortName))
    Fault("the sort file was left behind");
  if (!start || start->final_code != 0) {
    // Refused at the start: no file that was there may have changed (a
    // missing memo or key file may have been made).
    for (const auto& [path, bytes] : before) {
      if (memo_never_written && path == kDirectory + "/" + reliability::kMemoName) continue;
      auto now = after.find(path);
      if (now == after.end() || now->second != bytes) Fault("a refused file set was written");
    }
  }
  return 0;
}
