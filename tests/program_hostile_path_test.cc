// A directory whose name is made to act on the terminal: the halt report on
// standard error names the file, but no byte of the name reaches the terminal
// as a control character.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "screen/key_codes.h"
#include "tests/program_harness.h"

namespace program_tests {
namespace {

TEST(WholeProgramHostilePath, HaltReportNamesTheFileWithItsControlCharactersMadeVisible) {
  // OSC 0 sets the window title; the BEL ends it.
  ProgramHarness harness("cal\x1b]0;PWNED\x07");
  {
    std::ofstream damaged(harness.PathOf("QUENDARO.DAT"), std::ios::binary);
    damaged << std::string(300, 'x');  // no header signature: a damaged data file
  }
  const RunResult run = harness.Run({screen::key::kEnter});
  ASSERT_EQ(run.exit_status, 255);
  const std::string& out = run.standard_error;
  EXPECT_NE(out.find("quendaro-cal\\x1b]0;PWNED\\x07-"), std::string::npos) << out;
  EXPECT_NE(out.find("/QUENDARO.DAT"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR CODE:36 INVALID DATA FILE"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(out.find('\x07'), std::string::npos);
}

}  // namespace
}  // namespace program_tests
