#pragma once
// The fatal-error stop: a framed "Program Halt" window over the screen with
//
//   the date and time of the stop       12/22/1991 16:05:09
//   the context text                    the operation, the file's full name, ...
//   ERROR CODE:%d %s
//   DOS ERROR :%d %s
//
// then the end of the run (files closed, cursor to row 25, column 1). When a
// terminal is attached the window stays until a key is pressed (or the
// keyboard is gone); the terminal is restored, the same report is written to
// standard error, so that it can still be read after the program has ended
// (every control character in it, a file name's included, written as a
// visible escape such as \x1b), and the process exits with status 255.
//
// A fatal error met while the stop is already under way (a close hook that
// fails fatally) adds its report after the first on standard error and exits
// at once.

#include <string>
#include <vector>

#include "platform/cell_buffer.h"
#include "platform/devices.h"
#include "platform/program_exit.h"
#include "shell/fatal.h"
#include "shell/run_end.h"

namespace quendaro {

inline constexpr int kHaltExitStatus = 255;

// A plain sentence for standard error after the report, saying what the user
// can do (a full disk, a second copy holding the files, a damaged file, a name
// that is a link or no regular file): the error's own reason when the layer
// that found it gave one; empty when there is nothing to add. The window
// itself shows the four lines only.
std::string_view PlainReason(const FatalError& error);

// The four report lines, in order.
std::vector<std::string> HaltReportLines(const FatalError& error,
                                         const platform::LocalDateTime& when);

class HaltReport : public FatalStop {
 public:
  HaltReport(platform::CellBuffer& screen, platform::Display& display, platform::KeySource& keys,
             platform::Clock& clock, RunEnd& run_end, platform::ProgramExit& exit)
      : screen_(screen), display_(display), keys_(keys), clock_(clock), run_end_(run_end),
        exit_(exit) {}

  [[noreturn]] void Stop(const FatalError& error) override;

 private:
  void DrawWindow(const std::vector<std::string>& lines);

  platform::CellBuffer& screen_;
  platform::Display& display_;
  platform::KeySource& keys_;
  platform::Clock& clock_;
  RunEnd& run_end_;
  platform::ProgramExit& exit_;
  bool stopping_ = false;
  std::string report_;  // what goes to standard error, one report per stop
};

}  // namespace quendaro
