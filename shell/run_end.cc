#include "shell/run_end.h"

namespace quendaro {

void RunEnd::CloseAllFiles() {
  if (files_closed_) return;
  files_closed_ = true;  // before the hooks: a fatal error inside one must not close again
  for (const Hook& close : close_hooks_) close();
}

void RunEnd::Finish(platform::CellBuffer& screen, platform::Display& display) {
  CloseAllFiles();
  screen.cursor.row = platform::kRows;
  screen.cursor.col = 1;
  display.Present(screen);
}

void RunEnd::RestoreTerminal() {
  if (terminal_restored_ || !restore_terminal_) return;
  terminal_restored_ = true;
  restore_terminal_();
}

}  // namespace quendaro
