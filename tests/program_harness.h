#pragma once
// The whole program, headless: scripted keys, a fixed clock, a speaker and a
// printer that record, a display that keeps every frame, and real files in a
// directory of the test's own. Each run builds a fresh Program, as a new start
// of the program would.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/cell_buffer.h"
#include "platform/files/fault_injecting_file_services.h"
#include "platform/files/file_services_posix.h"
#include "platform/headless.h"
#include "platform/help_file.h"
#include "platform/program_exit.h"

namespace program_tests {

class FramesDisplay : public platform::Display {
 public:
  void Present(const platform::CellBuffer& screen) override { frames.push_back(screen); }
  std::vector<platform::CellBuffer> frames;
};

struct RunResult {
  int exit_status = 0;             // 0 for a normal end
  platform::CellBuffer screen;     // the screen when the program had ended
  std::vector<platform::CellBuffer> frames;  // every frame the user was shown
  std::string standard_error;      // what a halt report wrote
  int tones = 0;
  std::vector<std::string> printouts;  // what F3 sent to the printer, one job each
  std::size_t keys_left = 0;       // scripted keys the program never read
  bool file_open_at_end = false;   // the appointment file, once the run had ended
};

class ProgramHarness {
 public:
  // The files live in a fresh directory whose name holds `tag`.
  explicit ProgramHarness(const std::string& tag = "program");
  ~ProgramHarness();
  ProgramHarness(const ProgramHarness&) = delete;
  ProgramHarness& operator=(const ProgramHarness&) = delete;

  // The program from its start to its end, over the keys; when they run out
  // the keyboard is gone, which leaves every loop as Ctrl-Esc does.
  RunResult Run(const std::vector<int>& keys);

  platform::FixedClock clock{{2026, 12, 21, 10, 50}};
  // The help files the runs find (none unless a test puts one here).
  platform::InMemoryHelpFiles help_files;
  // A fault the next run's disk suffers (armed when the program starts).
  std::optional<platform::FaultPlan> fault;
  const std::string& directory() const { return directory_; }
  std::string PathOf(const std::string& name) const { return directory_ + "/" + name; }
  // The file's bytes; empty when it does not exist.
  std::vector<std::uint8_t> Bytes(const std::string& name) const;
  bool Exists(const std::string& name) const;
  void Remove(const std::string& name) const;

 private:
  std::string directory_;
};

// Key helpers: a text typed as character keys, appended to a script.
void Type(std::vector<int>& keys, std::string_view text);

// The 80 characters of a row of a frame.
std::string Row(const platform::CellBuffer& screen, int row);
// The characters of a day cell's line (0 day number, 1 morning, 2 afternoon).
std::string CellLine(const platform::CellBuffer& screen, int cell, int line);
// The title down column 80, rows 5-18.
std::string Title(const platform::CellBuffer& screen);
bool AllBlank(const platform::CellBuffer& screen, std::uint8_t attr);
// The last frame on which the calendar waited for a key (a failure when none).
const platform::CellBuffer& LastCalendarFrame(const RunResult& run);

}  // namespace program_tests
