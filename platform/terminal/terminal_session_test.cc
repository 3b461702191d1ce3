/*
 * Checks the escape strings that ModesFor, StartupQueries and SevenBitNotice build, without
 * opening a terminal. Capabilities and replies are filled in by hand, and the tests search the
 * enter and leave strings for single sequences or compare their positions. A last test takes one
 * reading of the real clock and checks its ranges.
 */
#include "platform/terminal/terminal_session.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform
