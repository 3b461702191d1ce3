#pragma once
// The end of the run, shared by the normal end (the main procedure returned)
// and the fatal stop: every file that is still open is closed as an explicit
// close would close it, the cursor is left at row 25, column 1, and the
// terminal is given back to the shell.
//
// The parts of the program that keep files open register a hook that closes
// them; the terminal registers the hook that restores it. Each runs at most
// once, so a second end (a fatal error while the files are being closed)
// does not close again.
//
//   RunEnd run_end;
//   run_end.AddCloseHook([&] { appointments.CloseAll(); });
//   run_end.SetRestoreTerminal([&] { terminal.Restore(); });
//   ...  run_end.Finish(screen, display);  run_end.RestoreTerminal();
//
// RunEnder is the end of the whole run from inside a procedure (the day
// sheet's stop box): the program module implements it with RunEnd and the
// process's exit.

#include <functional>
#include <vector>

#include "platform/cell_buffer.h"
#include "platform/devices.h"

namespace quendaro {

class RunEnder {
 public:
  virtual ~RunEnder() = default;
  // Closes every file, gives the terminal back and ends the process with
  // exit status 0.
  [[noreturn]] virtual void EndRun() = 0;
};

class RunEnd {
 public:
  using Hook = std::function<void()>;

  void AddCloseHook(Hook close) { close_hooks_.push_back(std::move(close)); }
  void SetRestoreTerminal(Hook restore) { restore_terminal_ = std::move(restore); }

  // Runs the close hooks in the order they were added; later calls do nothing.
  void CloseAllFiles();
  // CloseAllFiles, then the cursor to row 25, column 1, shown on the display.
  void Finish(platform::CellBuffer& screen, platform::Display& display);
  // Runs the terminal's hook once.
  void RestoreTerminal();

 private:
  std::vector<Hook> close_hooks_;
  Hook restore_terminal_;
  bool files_closed_ = false;
  bool terminal_restored_ = false;
};

}  // namespace quendaro
