#include "platform/terminal/terminal_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/cell_buffer.h"
#include "platform/real_clock.h"

namespace platform {
namespace {

TEST(TerminalModes, KittyProtocolIsPushedInsideTheAlternateScreenAndPoppedBeforeLeaving) {
  TerminalReplies replies;
  // An answer of 0 flags still selects the kitty protocol; a reply left unset means the terminal
  // gave no answer.
  replies.kitty_flags = 0;
  replies.cursor_style = 2;
  TerminalModes m = ModesFor({}, replies);
  // npos is the largest size, so without this stop a missing push would pass the order check
  // below.
  ASSERT_NE(m.enter.find("\x1b[>1u"), std::string::npos);
  EXPECT_LT(m.enter.find("\x1b[?1049h"), m.enter.find("\x1b[>1u"));
  EXPECT_EQ(m.enter.find("\x1b[>4;2m"), std::string::npos);
  // The protocol keeps separate flags for the main and the alternate screen, so the pop has to be
  // sent before the switch back.
  EXPECT_LT(m.leave.find("\x1b[<u"), m.leave.find("\x1b[?1049l"));
  EXPECT_NE(m.leave.find("\x1b[2 q"), std::string::npos) << "the user's cursor style";
}

TEST(TerminalModes, ModifyOtherKeysIsPutBackToWhatTheTerminalSaid) {
  TerminalReplies replies;
  replies.modify_other_keys = 1;
  TerminalModes m = ModesFor({}, replies);
  EXPECT_NE(m.enter.find("\x1b[>4;2m"), std::string::npos);
  EXPECT_NE(m.leave.find("\x1b[>4;1m"), std::string::npos);
  EXPECT_NE(ModesFor({}, {}).leave.find("\x1b[>4m"), std::string::npos) << "no answer: default";
  EXPECT_NE(ModesFor({}, {}).leave.find("\x1b[0 q"), std::string::npos);
}

TEST(TerminalModes, EverythingSwitchedOnIsSwitchedOff) {
  const char* pairs[][2] = {{"\x1b[?7l", "\x1b[?7h"},
                            {"\x1b[?25l", "\x1b[?25h"},
                            {"\x1b=", "\x1b>"},
                            {"\x1b[?2004h", "\x1b[?2004l"},
                            {"\x1b[?1036h", "\x1b[?1036l"},
                            {"\x1b[?1049h", "\x1b[?1049l"}};
  TerminalModes m = ModesFor({}, {});
  for (const auto& p : pairs) {
    // The + 1 skips the ESC byte, so that a failure message prints as plain text.
    EXPECT_NE(m.enter.find(p[0]), std::string::npos) << p[0] + 1;
    EXPECT_NE(m.leave.find(p[1]), std::string::npos) << p[1] + 1;
  }
}

TEST(TerminalModes, LinuxConsoleHasNoAlternateScreenAndGetsTheTonePitch) {
  TerminalCapabilities console{.linux_console = true};
  TerminalModes m = ModesFor(console, {});
  EXPECT_EQ(m.enter.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(m.enter.find("\x1b[10;150]\x1b[11;160]"), std::string::npos);
  EXPECT_NE(m.leave.find("\x1b[10]\x1b[11]"), std::string::npos);
  EXPECT_NE(m.leave.find("\x1b[?0c"), std::string::npos);
  EXPECT_NE(m.leave.find("\x1b[2J\x1b[25;1H"), std::string::npos);
  EXPECT_EQ(StartupQueries(console), "\x1b[?u\x1b[c");
}

TEST(TerminalModes, DeviceAttributesQueryComesLast) {
  std::string q = StartupQueries({});
  // Terminals answer in order, so the reply to this query shows that no earlier answer is still to
  // come.
  EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c");
}

TEST(TerminalModes, SevenBitNoticeOnlyWithoutUtf8) {
  EXPECT_EQ(SevenBitNotice({.utf8 = true}), "");
  EXPECT_NE(SevenBitNotice({.utf8 = false}).find("7-bit"), std::string::npos);
}

TEST(RealClock, GivesTheLocalTimeInRange) {
  LocalDateTime t = RealClock().Now();
  EXPECT_GE(t.year, 2000);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
  EXPECT_TRUE(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59);
  EXPECT_TRUE(t.second >= 0 && t.second <= 59 && t.hundredths >= 0 && t.hundredths <= 99);
}

// A session on a real pseudo-terminal, in a child process whose standard
// input and output are the terminal; the test answers the start-up queries
// as a terminal does, `answer_ms` after they came.
class SessionOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }

  // Runs `use` on a session in a child; returns all the child wrote, once
  // it has ended (its exit status in *status).
  std::string Run(void (*use)(TerminalSession&), int answer_ms, int* status) {
    const pid_t child = fork();
    if (child == 0) {
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      setenv("TERM", "xterm-256color", 1);
      std::string why;
      std::unique_ptr<TerminalSession> session = TerminalSession::Start(&why);
      if (!session) _exit(2);
      use(*session);
      session.reset();
      _exit(0);
    }
    std::string out;
    bool answered = false;
    char buffer[4096];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 300) <= 0) break;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
      if (!answered && out.find("\x1b[c") != std::string::npos) {
        usleep(static_cast<useconds_t>(answer_ms) * 1000);
        const std::string reply = "\x1b[?62;22c";
        EXPECT_EQ(write(master_, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
        answered = true;
      }
    }
    EXPECT_EQ(waitpid(child, status, 0), child);
    return out;
  }

  // Bytes waiting to be read from the terminal, as the shell would read them.
  std::string LeftForTheShell() {
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    std::string left;
    char buffer[256];
    pollfd p{slave_, POLLIN, 0};
    while (poll(&p, 1, 100) > 0) {
      const ssize_t n = read(slave_, buffer, sizeof buffer);
      if (n <= 0) break;
      left.append(buffer, static_cast<std::size_t>(n));
    }
    return left;
  }

  int master_ = -1;
  int slave_ = -1;
};

TEST_F(SessionOnPty, TheModesGoOutWithTheFirstFrameAfterTheAnswer) {
  int status = -1;
  const std::string out = Run(
      [](TerminalSession& session) {
        CellBuffer screen;
        screen.at(1, 1) = {.ch = 'Q', .attr = 0x1f};
        session.display().Present(screen);
      },
      20, &status);
  EXPECT_EQ(status, 0);
  TerminalReplies answered;
  answered.device_attributes = true;
  const TerminalModes modes = ModesFor({}, answered);
  const std::string queries = StartupQueries({});
  ASSERT_EQ(out.substr(0, queries.size()), queries);
  // The alternate screen and the other modes, then the frame (its Q), then
  // the way back.
  const std::size_t enter = out.find(modes.enter, queries.size());
  ASSERT_EQ(enter, queries.size()) << "the modes did not follow the queries";
  const std::size_t frame = out.find('Q', enter + modes.enter.size());
  EXPECT_NE(frame, std::string::npos);
  EXPECT_NE(out.find(modes.leave, frame), std::string::npos);
  EXPECT_EQ(LeftForTheShell(), "");
}

TEST_F(SessionOnPty, AnswerThatComesAfterAnEarlyRestoreIsReadNotLeftForTheShell) {
  // Given back before any frame or key: the terminal answers only later,
  // and its answer must not reach the shell as typed text.
  int status = -1;
  const std::string out = Run([](TerminalSession& session) { session.Restore(); }, 50, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos) << "no alternate screen without a frame";
  EXPECT_EQ(LeftForTheShell(), "");
}

}  // namespace
}  // namespace platform
