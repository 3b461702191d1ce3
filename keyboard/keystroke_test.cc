#include "keyboard/keystroke.h"

#include <gtest/gtest.h>

namespace keyboard {
namespace {

struct Case {
  int code;
  std::uint16_t word;
};

// Key codes and the words they travel as through the keyboard buffer.
constexpr Case kRoundTrips[] = {
    {'a', 0x0061},   {' ', 0x0020},   {255, 0x00FF},  {'*', 0x002A},  // characters
    {260, 0x372A},   {264, 0x4A2D},   {267, 0x4E2B},                  // keypad * - +
    {256, 0x011B},   {257, 0x1C0D},   {258, 0x0E08},  {259, 0x0F09},  // Esc Enter Bksp Tab
    {276, 0x0F00},   {280, 0x1C0A},   {281, 0x0E7F},                  // Shift-Tab, Ctrl-...
    {261, 0x4700},   {263, 0x4900},   {268, 0x4F00},  {269, 0x5000},  {270, 0x5100},
    {283, 0x7700},   {284, 0x8400},   {288, 0x7600},
    {2049, 0x3B00},  {2058, 0x4400},  {2059, 0x8500}, {2060, 0x8600},  // F1 F10 F11 F12
    {3585, 0x5400},  {3596, 0x8800},  {2561, 0x5E00}, {2572, 0x8A00},
    {3073, 0x6800},  {3084, 0x8C00},
    {590, 0xF24E},   {279, 0xF117},   {1024 + 'X', 0xF458},            // no BIOS word
};

TEST(Keystroke, KeyCodesTravelAsTheirWordsAndComeBack) {
  for (const Case& c : kRoundTrips) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(KeystrokeOf(c.code), c.word);
    EXPECT_EQ(KeyCodeOf(c.word), c.code);
  }
}

TEST(Keystroke, WordsFromARealKeyboardReadAsTheirKeys) {
  EXPECT_EQ(KeyCodeOf(0x1E61), 'a');   // scan code and character
  EXPECT_EQ(KeyCodeOf(0x47E0), 261);   // grey Home of an enhanced keyboard
  EXPECT_EQ(KeyCodeOf(0x3BE0), 2049);
  EXPECT_EQ(KeyCodeOf(0x1E01), 512 + 'A');  // Ctrl-A as the BIOS gives it
  EXPECT_EQ(KeyCodeOf(0x320D), 512 + 'M');  // Ctrl-M, not Enter
  EXPECT_EQ(KeyCodeOf(0x0000), std::nullopt);
  EXPECT_EQ(KeystrokeOf(0), std::nullopt);
  EXPECT_EQ(KeystrokeOf(0x1000), std::nullopt);
}

}  // namespace
}  // namespace keyboard
