/*
 * Checks TerminalUnfitReason on types refused before terminfo is asked, on types that pass, and on
 * an entry that terminfo knows but that lacks cup. The last case needs a private terminfo
 * database, which the test compiles in a temporary directory and selects through TERMINFO for its
 * two calls.
 */
#include "platform/terminal/terminal_capabilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(TerminalUnfitReason, TypesThatCannotDrawTheScreenAreNamedWithWhatIsNeeded) {
  for (const char* term : {static_cast<const char*>(nullptr), "", "dumb"}) {
    const std::string reason = TerminalUnfitReason(term);
    EXPECT_NE(reason.find("needs a terminal that can move the cursor"), std::string::npos)
        << (term ? term : "(unset)") << ": " << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos);
  }
  EXPECT_NE(TerminalUnfitReason(nullptr).find("TERM is not set"), std::string::npos);
  EXPECT_NE(TerminalUnfitReason("dumb").find("\"dumb\""), std::string::npos);
  // A name with control characters in it is not repeated.
  EXPECT_EQ(TerminalUnfitReason("x\x1b]0;T\a").find('\x1b'), std::string::npos);
}

TEST(TerminalUnfitReason, TerminalsThatAddressTheCursorAndUnknownTypesPass) {
  // A type missing from the installed terminfo passes as well, since a failing setupterm gives the
  // empty reason; the last name takes that path.
  for (const char* term : {"xterm", "linux", "screen", "tmux-256color", "no-such-terminal-type"}) {
    EXPECT_EQ(TerminalUnfitReason(term), "") << term;
  }
}

// A terminfo entry of our own, compiled with tic, for a terminal that has a
// size and a bell but no cursor addressing.
TEST(TerminalUnfitReason, AKnownEntryWithoutCupIsRefused) {
  if (std::system("command -v tic > /dev/null 2>&1") != 0) GTEST_SKIP() << "tic is not installed";
  char pattern[] = "/tmp/quendaro-terminfo-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  // An entry that terminfo cannot find would pass, so the refusal of qnocup also shows that the
  // private database was read.
  std::ofstream(root / "nocup.src") << "qnocup|terminal without cursor addressing,\n"
                                       "\tcols#80, lines#25,\n\tbel=^G, cr=\\r,\n"
                                       "qcup|terminal with cursor addressing,\n"
                                       "\tcols#80, lines#25,\n\tcup=\\E[%i%p1%d;%p2%dH,\n";
  const std::string compile = "tic -x -o " + root.string() + " " + (root / "nocup.src").string();
  ASSERT_EQ(std::system(compile.c_str()), 0);
  const char* old = std::getenv("TERMINFO");
  // Copied, because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TERMINFO", root.c_str(), 1);
  // Both calls must run while TERMINFO points at the private directory, before it is removed.
  const std::string refused = TerminalUnfitReason("qnocup");
  const std::string accepted = TerminalUnfitReason("qcup");
  if (old != nullptr) {
    ::setenv("TERMINFO", saved.c_str(), 1);
  } else {
    ::unsetenv("TERMINFO");
  }
  fs::remove_all(root);
  EXPECT_NE(refused.find("\"qnocup\" has no cursor addressing"), std::string::npos) << refused;
  EXPECT_EQ(accepted, "");
}

}  // namespace
}  // namespace platform
