// The key source and the display on a real pseudo-terminal: bytes written to
// the master side come out of the key source as key codes; frames come out of
// the master side in one piece.
#include "platform/terminal/terminal_keys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/headless.h"
#include "platform/terminal/key_sequences.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_restore.h"

namespace platform {
namespace {

// Gives each test a fresh pseudo-terminal of 25 x 80. The test plays the terminal at master_,
// while the code under test reads and writes slave_.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kCols;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    termios raw{};
    tcgetattr(slave_, &raw);
    // Without raw mode the line discipline would hold input back until a newline, echo it into the
    // output, and take Ctrl-Q (0x11) as flow control.
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    InstallResizeHandler();
  }
  void TearDown() override {
    // A test that closes the master itself sets master_ to -1, so that it is not closed twice.
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the display sent, as the terminal receives it.
  std::string Received() {
    std::string out;
    char buffer[8192];
    pollfd p{master_, POLLIN, 0};
    // The stream has no end mark: 100 ms without output counts as the end.
    while (poll(&p, 1, 100) > 0) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

  int master_ = -1;
  int slave_ = -1;
  RecordingSpeaker speaker_;
};

TEST_F(PtyTest, KeysArriveDecodedAndALoneEscAfterItsTimeout) {
  TerminalKeySource keys(slave_, {}, false, nullptr, &speaker_);
  // One write holds three keys: PgUp with Ctrl (modifier 5), a plain letter, and e acute in UTF-8,
  // which is 0x82 in code page 437.
  Type("\x1b[5;5~a\xc3\xa9");
  EXPECT_EQ(keys.ReadKey(), keys::kCtrlPgUp);
  EXPECT_EQ(keys.ReadKey(), 'a');
  EXPECT_EQ(keys.ReadKey(), 0x82);
  // Read before the Esc is written, so the measured span covers the parser's whole wait.
  auto start = std::chrono::steady_clock::now();
  Type("\x1b");
  EXPECT_EQ(keys.ReadKey(), keys::kEsc);
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(KeyParser::kEscapeTimeoutMs));
}

TEST_F(PtyTest, TryReadKeyDoesNotWaitAndARefusedCharacterSoundsTheTone) {
  TerminalKeySource keys(slave_, {}, false, nullptr, &speaker_);
  EXPECT_EQ(keys.TryReadKey(), std::nullopt);
  Type(
      "\xe2\x82\xac"
      "b");  // the euro sign is not in code page 437
  std::optional<int> key;
  // TryReadKey polls with a zero timeout and may run before the bytes have crossed the pty, hence
  // the repeated tries.
  for (int i = 0; i < 100 && !key; ++i) key = keys.TryReadKey();
  EXPECT_EQ(key, 'b');
  ASSERT_EQ(speaker_.beeps.size(), 1u);
  EXPECT_EQ(speaker_.beeps[0].hertz, 150);
  EXPECT_EQ(speaker_.beeps[0].milliseconds, 160);
}

TEST_F(PtyTest, ClosedTerminalEndsTheInput) {
  TerminalKeySource keys(slave_, {}, false, nullptr, nullptr);
  Type("x");
  EXPECT_EQ(keys.ReadKey(), 'x');
  close(master_);
  master_ = -1;
  // With the master closed, read on the slave fails or returns 0; Pump takes either as the end of
  // input.
  EXPECT_EQ(keys.ReadKey(), kEndOfInput);
}

TEST_F(PtyTest, RepliesAreCollectedAndKeysTypedMeanwhileKept) {
  TerminalKeySource keys(slave_, {}, false, nullptr, nullptr);
  // A typed q sits between the kitty flags and the cursor style. DA1 comes last because
  // AwaitReplies stops waiting once it has been seen.
  Type(
      "\x1b[?1u"
      "q"
      "\x1bP1$r2 q\x1b\\"
      "\x1b[?62;c");
  TerminalReplies replies = keys.AwaitReplies(1000);
  EXPECT_TRUE(replies.device_attributes);
  EXPECT_EQ(replies.kitty_flags, 1);
  EXPECT_EQ(replies.cursor_style, 2);
  EXPECT_EQ(keys.ReadKey(), 'q');
}

TEST_F(PtyTest, DisplaySendsAFrameAndRedrawsForANewSize) {
  TerminalDisplay display(slave_, {});
  TerminalKeySource keys(slave_, {}, false, &display, nullptr);
  CellBuffer screen;
  screen.at(1, 1).ch = 'Q';
  display.Present(screen);
  std::string first = Received();
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(first.find('Q'), std::string::npos);
  EXPECT_EQ(static_cast<long long>(first.size()), display.bytes_sent());

  // The window shrinks: the next wait for a key sees SIGWINCH, the notice
  // is shown and keys other than Ctrl-Esc are not acted on.
  winsize small{};
  small.ws_row = 20;
  small.ws_col = 70;
  ioctl(master_, TIOCSWINSZ, &small);
  // The pty is not this process's controlling terminal, so changing its size sends no signal here;
  // the test raises it.
  kill(getpid(), SIGWINCH);
  Type("z\x11");
  // Pump checks for a redraw before it reads, so the window already counts as too small when z is
  // decoded: z is dropped, and 0x11 comes out as kCtrlEsc.
  EXPECT_EQ(keys.ReadKey(), keys::kCtrlEsc);
  EXPECT_TRUE(display.too_small());
  EXPECT_NE(Received().find("this one is 70 x 20."), std::string::npos);

  winsize full{};
  full.ws_row = kRows;
  full.ws_col = kCols;
  ioctl(master_, TIOCSWINSZ, &full);
  kill(getpid(), SIGWINCH);
  Type("y");
  EXPECT_EQ(keys.ReadKey(), 'y');
  EXPECT_FALSE(display.too_small());
  // Present was not called again: CheckRedraw built this frame from the last one it kept.
  std::string again = Received();
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos) << "redrawn in full";
  EXPECT_NE(again.find('Q'), std::string::npos);
}

}  // namespace
}  // namespace platform
