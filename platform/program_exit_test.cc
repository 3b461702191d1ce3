/*
 * Checks that both kinds of ProgramExit pass on the visible text and the status. The POSIX cases
 * run inside EXPECT_EXIT, in a child process, because Exit really ends it; the parent then matches
 * the child's status and standard error. The recording case stays in this process and catches the
 * exception.
 */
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

// The second literal is split after \x9b because a hex escape would otherwise take in the 2 that
// follows.
TEST(PosixProgramExitDeathTest, ControlCharactersReachStandardErrorOnlyAsEscapes) {
  // The death test's pattern is matched against what the child wrote; it must
  // hold the escapes and none of the raw bytes.
  EXPECT_EXIT(
      {
        PosixProgramExit out;
        out.WriteError("/tmp/cal\x1b]0;PWNED\x07/QUENDARO.DAT\n");
        out.WriteError("quendaro: \x9b" "2J\n");
        out.Exit(255);
      },
      testing::ExitedWithCode(255),
      testing::AllOf(testing::HasSubstr("/tmp/cal\\x1b]0;PWNED\\x07/QUENDARO.DAT\n"),
                     testing::HasSubstr("quendaro: \\x9b2J\n"),
                     testing::Not(testing::HasSubstr("\x1b")),
                     testing::Not(testing::HasSubstr("\x07"))));
}

// Only the child's standard input is replaced. The answer comes back as the exit status, 0 for no
// terminal, and the empty pattern accepts whatever the child wrote.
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
  out.WriteError("a\n");
  out.WriteError("b\x1b");
  EXPECT_EQ(out.standard_error, "a\nb\\x1b");
  try {
    out.Exit(255);
    ADD_FAILURE() << "Exit returned";
  } catch (const ProgramExited& exited) {
    EXPECT_EQ(exited.status, 255);
  }
}

}  // namespace
}  // namespace platform
