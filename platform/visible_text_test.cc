#include "platform/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(VisibleText, ControlsAndMalformedBytesBecomeHexEscapesPrintableTextStays) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case kCases[] = {
      {"", ""},
      {"/home/ann/QUENDARO.DAT", "/home/ann/QUENDARO.DAT"},
      {" !~", " !~"},
      {"back\\slash", "back\\slash"},
      // The hostile directory name: the title-setting sequence of OSC 0.
      {"cal\x1b]0;PWNED\x07", "cal\\x1b]0;PWNED\\x07"},
      {std::string("\x00\x01\x09\x0a\x0d\x1f", 6), "\\x00\\x01\\x09\\x0a\\x0d\\x1f"},
      {"\x7f", "\\x7f"},
      // Well-formed UTF-8 of 2, 3 and 4 bytes, the highest code point included.
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xc2\xa0\xe2\x95\x94\xf0\x9f\x93\x85\xf4\x8f\xbf\xbf",
       "\xc2\xa0\xe2\x95\x94\xf0\x9f\x93\x85\xf4\x8f\xbf\xbf"},
      // The C1 controls as characters (U+0080, U+009B CSI, U+009F) and as raw bytes.
      {"\xc2\x80\xc2\x9b\xc2\x9f", "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f"},
      {"\x9b" "31m", "\\x9b" "31m"},
      // Not UTF-8: a lone continuation byte, a cut sequence, overlong forms (of
      // ESC among them), a surrogate, beyond U+10FFFF, bytes that never occur.
      {"\xa9", "\\xa9"},
      {"\xe2\x95", "\\xe2\\x95"},
      {"\xe2\x95" "A", "\\xe2\\x95" "A"},
      {"\xc0\x9b", "\\xc0\\x9b"},
      {"\xe0\x80\x9b", "\\xe0\\x80\\x9b"},
      {"\xf0\x80\x80\x9b", "\\xf0\\x80\\x80\\x9b"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xfe\xff", "\\xfe\\xff"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(VisibleText(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_EQ(VisibleText(VisibleText(c.in)), c.out) << "made visible twice";
  }
}

TEST(VisibleText, NoPairOfBytesLeavesAControlForTheTerminal) {
  // Each C0, DEL and C1 control, whether raw or as a UTF-8 character, and
  // whatever byte stands before or after it.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string text{static_cast<char>(a), static_cast<char>(b), 'x'};
      const std::string shown = VisibleText(text);
      for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto here = static_cast<unsigned char>(shown[i]);
        const auto before = i == 0 ? 0 : static_cast<unsigned char>(shown[i - 1]);
        ASSERT_FALSE(here < 0x20 || here == 0x7F) << a << " " << b;
        // A byte 80-9F is only ever the inner part of a longer character.
        if (here >= 0x80 && here <= 0x9F) {
          ASSERT_TRUE(before >= 0x80 && before != 0xC2) << a << " " << b;
        }
      }
    }
  }
}

TEST(VisibleLines, KeepsTheLineFeedsOnly) {
  EXPECT_EQ(VisibleLines("Program Halt\n/d/cal\x1b]0;X\x07/QUENDARO.DAT\n\r\n"),
            "Program Halt\n/d/cal\\x1b]0;X\\x07/QUENDARO.DAT\n\\x0d\n");
  EXPECT_EQ(VisibleLines("no line feed"), "no line feed");
  EXPECT_EQ(VisibleLines(""), "");
}

}  // namespace
}  // namespace platform
