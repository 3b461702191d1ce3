/*
 * Checks the value rules by calling each function with fixed inputs and comparing the results,
 * mostly through tables of cases. The conversions come first, because the later groups build on
 * the same ideas: fixed-length text, blank padding and 14-digit rounding. The cases sit at the
 * edges, such as wrap-around, empty text, zero divisors and halves that binary fractions miss.
 */
#include "shell/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quendaro {
namespace {

TEST(Conversion, RealTruncatesTowardZeroAndKeepsLowBits) {
  struct Case {
    REAL value;
    BYTE byte;
    SHORT shrt;
    LONG lng;
  };
  // One value serves all three types because each conversion casts the same low 32 bits: -2.9
  // truncates to -2, which is 254 in a BYTE and still -2 in the signed types.
  const Case kCases[] = {
      {2.9, 2, 2, 2},
      {-2.9, 254, -2, -2},
      {255, 255, 255, 255},
      {256, 0, 256, 256},  // a BYTE counter past 255 wraps to 0
      {257.7, 1, 257, 257},
      {-1, 255, -1, -1},
      {32768, 0, -32768, 32768},
      {65536 + 5, 5, 5, 65541},
      {4294967296.0 + 7, 7, 7, 7},       // beyond 32 bits only the low bits stay
      {2147483648.0, 0, 0, -2147483647 - 1},
      {1e30, static_cast<BYTE>(0), 0, 0},  // 10^30 is a multiple of 2^32
      {NAN, 0, 0, 0},
      {INFINITY, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ToByte(c.value), c.byte);
    EXPECT_EQ(ToShort(c.value), c.shrt);
    EXPECT_EQ(ToLong(c.value), c.lng);
  }
}

TEST(Conversion, ByteCounterWrapsThroughIncrement) {
  BYTE counter = 254;
  counter = ToByte(counter + 1);
  EXPECT_EQ(counter, 255);
  // The sum is computed as an int, so ToByte receives 256 and its low 8 bits are 0.
  counter = ToByte(counter + 1);
  EXPECT_EQ(counter, 0);
}

TEST(Conversion, NumberTextIsPlainDecimal) {
  EXPECT_EQ(NumberText(1991), "1991");
  // A BYTE is a character type to C++; the 64-bit parameter makes it print as a digit.
  EXPECT_EQ(NumberText(BYTE{3}), "3");
  EXPECT_EQ(NumberText(0), "0");
  EXPECT_EQ(NumberText(-42), "-42");
  EXPECT_EQ(NumberText(-2147483647 - 1), "-2147483648");
}

TEST(Conversion, RealText) {
  EXPECT_EQ(RealText(2.5), "2.5");
  EXPECT_EQ(RealText(3.0), "3");
  EXPECT_EQ(RealText(-0.25), "-0.25");
  // The sum is 0.30000000000000004 in binary; 14 digits drop the tail.
  EXPECT_EQ(RealText(0.1 + 0.2), "0.3");
  EXPECT_EQ(RealText(NAN), "0");
}

TEST(Conversion, TextReadAsNumber) {
  struct Case {
    const char* text;
    REAL number;
  };
  // Reading stops at the first character that does not fit, so "1e5" ends before the e and "0x1A"
  // before the x, while in "- 5" the blank leaves the sign without digits.
  const Case kCases[] = {
      {"1991", 1991}, {"  12AB", 12}, {"-.5", -0.5}, {"+7", 7},  {"3.25 PM", 3.25},
      {"", 0},        {"   ", 0},     {"AB12", 0},   {"-", 0},   {".", 0},
      {"- 5", 0},     {"1e5", 1},     {"0x1A", 0},
  };
  for (const Case& c : kCases) EXPECT_EQ(LeadingNumber(c.text), c.number) << c.text;
  // strtod returns infinity for 400 nines, which LeadingNumber turns into 0.
  EXPECT_EQ(LeadingNumber(std::string(400, '9')), 0);
}

TEST(Conversion, FitCutsOrPadsToLength) {
  EXPECT_EQ(Fit("ABC", 5), "ABC  ");
  EXPECT_EQ(Fit("ABCDEFG", 5), "ABCDE");
  EXPECT_EQ(Fit("", 3), "   ");
  EXPECT_EQ(Fit("ABC", 0), "");
  EXPECT_EQ(Fit("ABC", -4), "");
  FixedString<4> s;
  EXPECT_EQ(s.str(), "    ");
  s = "HELLO";
  EXPECT_EQ(s.str(), "HELL");
  s = "A";
  EXPECT_EQ(s.str(), "A   ") << "a shorter text is padded again";
  s = std::string_view(s.str()).substr(0, 1);
  EXPECT_EQ(s.str(), "A   ") << "its own text";
  s = "WXYZ";
  // The view points into the text being overwritten, so the assignment must move "YZ" to the front
  // before it pads.
  s = std::string_view(s.str()).substr(2);
  EXPECT_EQ(s.str(), "YZ  ") << "its own text, moved";
}

TEST(Join, CutsTo255Characters) {
  const std::string a(200, 'a');
  const std::string b(200, 'b');
  const std::string joined = Join(a, b);
  ASSERT_EQ(joined.size(), 255u);
  // The left text takes 200 of the 255 places, leaving 55 for the right.
  EXPECT_EQ(joined, a + std::string(55, 'b'));
  EXPECT_EQ(Join("AB", "CD"), "ABCD");
  EXPECT_EQ(Join(std::string(300, 'x'), "y"), std::string(255, 'x'));
  EXPECT_EQ(Join(NumberText(3), " AM APPT"), "3 AM APPT");
}

TEST(CompareText, PadsTheShorterWithBlanks) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // "AB" sorts above "AB\x1f" because its missing third character counts as a blank, code 32,
  // against 31.
  const Case kCases[] = {
      {"ABC", "ABC   ", 0}, {"", "    ", 0},  {"ABC", "ABD", -1}, {"ABD", "ABC", 1},
      {"AB", "AB!", -1},     {"AB!", "AB", 1}, {"AB", "AB\x1f", 1}, {"", "", 0},
      {"\x80", "z", 1},  // codes compare unsigned: code page 437 above 127
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + "|" + c.b);
    const int r = CompareText(c.a, c.b);
    // Reduces the result to -1, 0 or 1, since callers are promised only its sign.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
  EXPECT_TRUE(TextEquals("X", "X  "));
}

TEST(Truth, NumbersAndTexts) {
  EXPECT_FALSE(IsTrue(0.0));
  EXPECT_TRUE(IsTrue(-1.0));
  EXPECT_TRUE(IsTrue(0.5));
  EXPECT_FALSE(IsTrue(std::string_view("")));
  EXPECT_FALSE(IsTrue(std::string_view("     ")));
  EXPECT_TRUE(IsTrue(std::string_view("   x ")));
}

TEST(Arithmetic, DivisionAndMod) {
  EXPECT_EQ(Divide(7, 2), 3.5);
  EXPECT_EQ(Divide(7, 0), 0);
  EXPECT_EQ(Mod(7, 3), 1);
  EXPECT_EQ(Mod(-7, 3), -1);
  EXPECT_EQ(Mod(7, -3), 1);
  EXPECT_EQ(Mod(7, 0), 0);
  EXPECT_EQ(Mod(-2147483647 - 1, -1), 0);
}

TEST(RoundTo, HalfWayAwayFromZeroAndBinaryFractions) {
  struct Case {
    REAL value;
    REAL step;
    REAL expected;
  };
  // Half a step is added away from zero, then the fraction is cut: 17.5 / 5 = 3.5 becomes 4,
  // giving 20, while 17 / 5 = 3.4 becomes 3.9, cut to 3, giving 15.
  const Case kCases[] = {
      {2.5, 1, 3},
      {-2.5, 1, -3},
      {2.4999, 1, 2},
      {-2.4999, 1, -2},
      {0, 5, 0},
      {7, 0, 0},
      {17, 5, 15},
      {17.5, 5, 20},
      {1.4 - 0.9, 1, 1},        // 0.4999999999999999 is 0.5 in 14 digits
      {4.35 + 0.1, 0.1, 4.5},   // 4.449999999999999 is 4.45, half-way
      {1.005, 0.01, 1.01},      // 1.005 / 0.01 is 100.49999999999999 in binary
      {0.285, 0.01, 0.29},
      {1.15, 0.1, 1.2},
      {0.3, 0.1, 0.3},          // 3 * 0.1 is 0.30000000000000004 before normalising
      // The day sheet's slot: clock time / half an hour, to the nearest whole.
      {89999.0 / 180000, 1, 0},
      {90000.0 / 180000, 1, 1},
      {8549999.0 / 180000, 1, 47},
      {8550000.0 / 180000, 1, 48},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.value << " to " << c.step);
    // Exact comparison works here because ROUND_TO reads its result back from 14 decimal digits,
    // which yields the same double as the short literal in the table.
    EXPECT_EQ(ROUND_TO(c.value, c.step), c.expected);
  }
}

}  // namespace
}  // namespace quendaro
