#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace platform {
namespace {

TEST(Cp437, NoGlyphIsAControl) {
  for (int ch = 0; ch < 256; ++ch) {
    char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(ch));
    EXPECT_GE(cp, 0x20u) << ch;
    // 0x7F is DEL and 0x80-0x9F are the C1 controls.
    EXPECT_FALSE(cp >= 0x7F && cp <= 0x9F) << ch;
  }
}

// The loop starts at 1 because 0x00 shares the blank with 0x20 and would fail the uniqueness
// check.
TEST(Cp437, EveryCharacterComesBackFromItsGlyph) {
  std::set<char32_t> seen;
  for (int ch = 1; ch < 256; ++ch) {
    char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(ch));
    EXPECT_TRUE(seen.insert(cp).second) << "two bytes share the glyph of " << ch;
    EXPECT_EQ(UnicodeToCp437(cp), ch) << ch;
  }
  // 0x00 shows as a blank; a typed blank is the space.
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);  // euro sign
  EXPECT_EQ(UnicodeToCp437(U'\n'), std::nullopt);
}

TEST(Cp437, Utf8OfSomeGlyphs) {
  struct {
    std::uint8_t ch;
    std::string utf8;
  } cases[] = {{'A', "A"},       {0x01, "\u263A"}, {0x7F, "\u2302"}, {0x82, "\u00E9"},
               {0xC9, "\u2554"}, {0xFF, "\u00A0"}, {0x9E, "\u20A7"}};
  for (const auto& c : cases) {
    std::string out;
    AppendGlyph(out, c.ch, true);
    EXPECT_EQ(out, c.utf8) << int{c.ch};
  }
  // A code point above 0xFFFF takes the four-byte form.
  std::string astral;
  AppendUtf8(astral, U'\U0001F600');
  EXPECT_EQ(astral, "\xF0\x9F\x98\x80");
}

TEST(Cp437, SevenBitStandInsArePrintableAscii) {
  for (int ch = 0; ch < 256; ++ch) {
    std::string out;
    AppendGlyph(out, static_cast<std::uint8_t>(ch), false);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_GE(out[0], 0x20) << ch;
    EXPECT_LE(out[0], 0x7E) << ch;
    if (ch >= 0x20 && ch < 0x7F) {
      EXPECT_EQ(out[0], ch);
    }
  }
  struct {
    std::uint8_t ch;
    char ascii;
  } lines[] = {{0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '-'}, {0xC9, '+'}, {0xDA, '+'},
               {0xC5, '+'}, {0xCE, '+'}, {0xBC, '+'}, {0x82, 'e'}, {0x00, ' '}, {0xFF, ' '}};
  for (const auto& l : lines) EXPECT_EQ(Cp437ToAscii(l.ch), l.ascii) << int{l.ch};
}

}  // namespace
}  // namespace platform
