#include "platform/terminal/monochrome.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Monochrome, MapsEachKindOfAttribute) {
  struct Case {
    int in;
    int out;
  };
  const Case cases[] = {
      {0x01, 0x01},  // blue on black: the underline attribute stays
      {0x09, 0x09},  // bright blue on black: also underline, bright kept
      {0x81, 0x81},  // blinking underline
      {0x0E, 0x0F},  // bright, background not 7: 0x07 plus bright
      {0x7F, 0x78},  // bright on light grey: 0x70 plus bright
      {0x4E, 0x0F},  // yellow on red
      {0x44, 0x00},  // same foreground and background
      {0x07, 0x07},
      {0x4F, 0x0F},
      {0x70, 0x70},  // black on light grey
      {0x40, 0x70},  // black on red: foreground 0
      {0x17, 0x07},
      {0xAF, 0x8F},  // blink and bright stay
      {0x74, 0x70},  // red on light grey: background 7
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MonochromeAttribute(static_cast<std::uint8_t>(c.in)), c.out) << std::hex << c.in;
  }
}

}  // namespace
}  // namespace platform
