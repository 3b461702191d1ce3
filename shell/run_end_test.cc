/*
 * Registers hooks that only write to a log, then checks which ones ran, in what order, and which
 * frame the display received.
 */
#include "shell/run_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"

namespace quendaro {
namespace {

TEST(RunEnd, ClosesInOrderOnceAndLeavesTheCursorOnTheLastRow) {
  std::vector<std::string> log;
  RunEnd run_end;
  run_end.AddCloseHook([&] { log.push_back("data"); });
  run_end.AddCloseHook([&] { log.push_back("memo"); });
  run_end.SetRestoreTerminal([&] { log.push_back("terminal"); });
  platform::CellBuffer screen;
  screen.cursor = {7, 33, platform::CursorShape::kUnderline};
  platform::RecordingDisplay display;

  run_end.Finish(screen, display);
  // Finish has already closed the files, so this call must add nothing to the log.
  run_end.CloseAllFiles();
  run_end.RestoreTerminal();
  run_end.RestoreTerminal();

  EXPECT_EQ(log, (std::vector<std::string>{"data", "memo", "terminal"}));
  EXPECT_EQ(display.frames, 1);
  EXPECT_EQ(display.last_frame.cursor.row, 25);
  EXPECT_EQ(display.last_frame.cursor.col, 1);
}

TEST(RunEnd, NothingRegisteredIsNoError) {
  RunEnd run_end;
  run_end.CloseAllFiles();
  // Calling an empty std::function throws, so RestoreTerminal must test the hook first.
  run_end.RestoreTerminal();
}

}  // namespace
}  // namespace quendaro
