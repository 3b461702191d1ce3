// Suspend and resume on a real pseudo-terminal, in a child process of its own
// process group (so that job control may stop it): the stop gives the
// terminal back before the process stops, the continue takes it again.
#include "platform/terminal/terminal_restore.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/key_codes.h"
#include "platform/terminal/terminal_session.h"

namespace platform {
namespace {

class SuspendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &shell_), 0);
    raw_ = shell_;
    cfmakeraw(&raw_);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }

  // What the child wrote to the terminal so far.
  std::string Received() {
    std::string out;
    char buffer[256];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 200) > 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  bool InRawMode() {
    termios now{};
    tcgetattr(slave_, &now);
    return (now.c_lflag & ICANON) == 0;
  }

  // The child: the terminal armed as a session arms it, in raw mode, then
  // `stop_and_wait` (which must come back after the continue). Exits 0 when
  // it was told of the resume and the raw modes are on again.
  // Returns once the child is armed.
  pid_t StartChild(void (*stop_and_wait)()) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      signal(SIGTSTP, SIG_DFL);  // as a shell with job control starts a program
      ArmTerminalRestore(slave_, slave_, shell_, "<leave>", "");
      ArmTerminalResume(raw_, "<enter>");
      InstallSuspendHandlers();
      tcsetattr(slave_, TCSANOW, &raw_);
      if (write(ready[1], "r", 1) != 1) _exit(3);
      stop_and_wait();
      termios now{};
      tcgetattr(slave_, &now);
      _exit(TakeResumeSignal() && !TakeResumeSignal() && (now.c_lflag & ICANON) == 0 ? 0 : 1);
    }
    char armed = 0;
    const bool told = read(ready[0], &armed, 1) == 1;
    close(ready[0]);
    close(ready[1]);
    if (!told) ADD_FAILURE() << "the child was not armed";
    return child;
  }

  // The child's next stop or end within 5 seconds; a child that does
  // neither is killed and counts as a failure.
  static bool Await(pid_t child, int* status) {
    for (int i = 0; i < 500; ++i) {
      if (waitpid(child, status, WNOHANG | WUNTRACED) == child) return true;
      usleep(10'000);
    }
    kill(child, SIGKILL);
    waitpid(child, status, 0);
    return false;
  }

  // The child stops with SIGTSTP after giving the terminal back; continued,
  // it takes the terminal again and ends well.
  void ExpectStopAndResume(pid_t child) {
    int status = 0;
    ASSERT_TRUE(Await(child, &status)) << "the child did not stop";
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
    EXPECT_EQ(Received(), "<leave>");
    EXPECT_FALSE(InRawMode()) << "the shell's modes while stopped";
    kill(child, SIGCONT);
    ASSERT_TRUE(Await(child, &status)) << "the child did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Received(), "<enter>");
  }

  int master_ = -1;
  int slave_ = -1;
  termios shell_{};
  termios raw_{};
};

TEST_F(SuspendTest, TheSuspendKeyGivesTheTerminalBackStopsAndTakesItAgain) {
  ExpectStopAndResume(StartChild([] { SuspendProcess(); }));
}

TEST_F(SuspendTest, SigtstpWaitsForTheWaitForInputThenDoesTheSame) {
  static int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = StartChild([] {
    // Busy: the stop is held back until the wait.
    char go;
    if (read(pipe_fds[0], &go, 1) != 1) _exit(2);
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (ppoll(&p, 1, nullptr, WaitSignalMask()) != -1 || errno != EINTR) _exit(4);
  });
  // Sent while the child is not waiting for input: it goes on.
  kill(child, SIGTSTP);
  int status = 0;
  usleep(50'000);
  EXPECT_EQ(waitpid(child, &status, WNOHANG | WUNTRACED), 0) << "stopped outside the wait";
  EXPECT_EQ(Received(), "");
  ASSERT_EQ(write(pipe_fds[1], "g", 1), 1);
  ExpectStopAndResume(child);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// Started by a parent without job control, which set SIGTSTP to be ignored:
// nothing stops the program, and the terminal stays the program's.
TEST_F(SuspendTest, StartedWithSigtstpIgnoredNothingStopsIt) {
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    signal(SIGTSTP, SIG_IGN);
    ArmTerminalRestore(slave_, slave_, shell_, "<leave>", "");
    ArmTerminalResume(raw_, "<enter>");
    InstallSuspendHandlers();
    if (SuspendAllowed()) _exit(1);
    SuspendProcess();
    raise(SIGTSTP);
    _exit(TakeResumeSignal() ? 2 : 0);
  }
  int status = 0;
  ASSERT_TRUE(Await(child, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Received(), "");
}

TEST(SuspendKey, TheTerminalsSuspendCharacterUnlessItIsAKeyOfTheProgram) {
  struct Case {
    cc_t susp;
    int key;
  };
  const Case kCases[] = {
      {0x1A, keys::Ctrl('Z')}, {0x19, keys::Ctrl('Y')}, {0x01, keys::Ctrl('A')},
      {_POSIX_VDISABLE, 0},    {0x0A, 0},               {0x11, 0},
      {0x0E, 0},               {0x1C, 0},               {0x7F, 0},
  };
  for (const Case& c : kCases) {
    termios modes{};
    modes.c_cc[VSUSP] = c.susp;
    EXPECT_EQ(SuspendKeyFor(modes), c.key) << static_cast<int>(c.susp);
  }
}

}  // namespace
}  // namespace platform
