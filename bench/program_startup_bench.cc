// Start-up: the time from the program's start to the first complete frame of
// the calendar (today's month drawn with its markers, the bar on today), on
// real files in a directory of their own. Two file sets: empty, and one record
// for each of the 109,208 dates of 1801-2099. The opening screen's key is
// already waiting, so the time is the program's own. Each start runs on the
// plain POSIX files and (/cached:1) through the page cache, as the program
// does, made anew with the program (a cold cache; the system's own file
// cache is warm).
//
//   program_startup_bench   (manual time: start to first calendar frame)

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files/cached_file_services.h"
#include "platform/files/file_services_posix.h"
#include "platform/headless.h"
#include "platform/help_file.h"
#include "platform/program_exit.h"
#include "shell/fatal.h"
#include "shell/program/program.h"
#include "shell/run_end.h"
#include "storage/appointment_file.h"
#include "storage/file_set_names.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAllDates = quendaro::kLastDaynum - quendaro::kFirstDaynum + 1;  // 109,208

// Notes when the first frame that shows the calendar's key legend is presented.
class FirstCalendarFrame : public platform::Display {
 public:
  void Present(const platform::CellBuffer& screen) override {
    if (!seen && screen.RowText(25).starts_with("F1 help CtlEsc quit")) {
      seen = Clock::now();
    }
  }
  std::optional<Clock::time_point> seen;
};

std::string MakeDirectory(const std::string& base, const char* tag) {
  std::string pattern = base + "/quendaro-bench-" + tag + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// The file sets, removed again when the benchmarks end.
struct FileSetDirectory {
  std::string path;
  ~FileSetDirectory() { std::filesystem::remove_all(path); }
};

// A file set written by the program's own file operations, one durable
// addition per date. Written on a memory file system (/dev/shm, where a
// commit costs little) when there is one, then copied beside the temporary
// files, where the program reads it.
std::string FileSet(const char* tag, int records) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string target_base = tmp ? tmp : "/tmp";
  const std::string build_base =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : target_base;
  const FileSetDirectory scratch{MakeDirectory(build_base, tag)};
  platform::PosixFileServices files;
  quendaro::ThrowingFatalStop fatal;
  platform::FixedClock clock{{2026, 12, 21, 10, 50}};
  {
    storage::AppointmentFile file(files, fatal, clock, scratch.path);
    file.Create();
    for (int i = 0; i < records; ++i) {
      file.Clear();
      file.APP.DATE = quendaro::kFirstDaynum + i;
      file.APP.APPOINTMENT[19] = "WEEKLY REVIEW";
      file.APP.APPOINTMENT[29] = "DENTIST";
      file.APP.AM = 1;
      file.APP.PM = 1;
      file.Add();
      if (file.ErrorCode() != 0) std::abort();
    }
    file.Close();
  }
  const std::string directory = MakeDirectory(target_base, tag);
  for (const char* name : {storage::kDataFileName, storage::kKeyFileName, storage::kMemoFileName}) {
    std::filesystem::copy_file(scratch.path + "/" + name, directory + "/" + name);
  }
  return directory;
}

void BM_StartToFirstCalendarFrame(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const bool cached = state.range(1) != 0;
  static const FileSetDirectory empty{FileSet("empty", 0)};
  static const FileSetDirectory full{FileSet("full", kAllDates)};
  const std::string& directory = records == 0 ? empty.path : full.path;

  double disk_reads = 0;  // pages the cache read from the disk in one start
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    platform::CellBuffer screen;
    FirstCalendarFrame display;
    platform::ScriptedKeys keys{'x'};  // the opening screen's key; then the keyboard is gone
    platform::RecordingSpeaker speaker;
    platform::RecordingPrinter printer;
    platform::FixedClock clock{{2026, 12, 21, 10, 50}};
    platform::PosixFileServices disk;
    std::optional<platform::CachedFileServices> cache;
    if (cached) cache.emplace(disk);
    platform::FileServices& files = cached ? static_cast<platform::FileServices&>(*cache) : disk;
    platform::InMemoryHelpFiles help_files;
    quendaro::ThrowingFatalStop fatal;
    platform::RecordingProgramExit exit;
    quendaro::RunEnd run_end;
    program::Program program({screen, display, keys, speaker, clock, printer, files, help_files},
                             {fatal, run_end, exit}, directory);
    program.Run();
    if (!display.seen) {
      state.SkipWithError("the calendar was never shown");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(*display.seen - start).count());
    if (cache) disk_reads = static_cast<double>(cache->misses());
  }
  if (cached) state.counters["page_reads"] = disk_reads;
  state.counters["records"] = records;
}
BENCHMARK(BM_StartToFirstCalendarFrame)
    ->Args({0, 0})
    ->Args({kAllDates, 0})
    ->Args({0, 1})
    ->Args({kAllDates, 1})
    ->ArgNames({"records", "cached"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
