#include "platform/program_exit.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace platform {
namespace {

TEST(PosixProgramExitDeathTest, WritesTheWholeTextToStandardErrorAndExitsWithTheStatus) {
  const std::string long_text(100000, 'x');
  EXPECT_EXIT(
      {
        PosixProgramExit out;
        out.WriteError("first line\n");
        out.WriteError(long_text);
        out.WriteError("\nlast line\n");
        out.Exit(255);
      },
      testing::ExitedWithCode(255),
      testing::HasSubstr("first line\n" + long_text + "\nlast line\n"));
}

TEST(PosixProgramExitDeathTest, NoTerminalWhenStandardInputIsAFile) {
  EXPECT_EXIT(
      {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        PosixProgramExit out;
        out.Exit(out.TerminalAttached() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(RecordingProgramExit, KeepsTheReportAndThrowsTheStatus) {
  RecordingProgramExit out;
  out.WriteError("a");
  out.WriteError("b");
  EXPECT_EQ(out.standard_error, "ab");
  try {
    out.Exit(255);
    ADD_FAILURE() << "Exit returned";
  } catch (const ProgramExited& exited) {
    EXPECT_EQ(exited.status, 255);
  }
}

}  // namespace
}  // namespace platform
