/*
 * Reduces a colour attribute to a dark, normal or reverse base plus its blink and bright bits.
 */
#include "platform/terminal/monochrome.h"

namespace platform {

std::uint8_t MonochromeAttribute(std::uint8_t a) {
  if ((a & 0x77) == 0x01) return a;  // blue on black: the underline attribute
  const int background = (a >> 4) & 7;
  const int foreground = a & 7;
  int base;
  if (a & 0x08) {
    base = background == 7 ? 0x70 : 0x07;
  } else if (foreground == background) {
    base = 0x00;
  } else if (background != 7 && foreground != 0) {
    base = 0x07;
  } else {
    base = 0x70;
  }
  // Blinking white on blue, 0x97, takes base 0x07 and becomes 0x87.
  return static_cast<std::uint8_t>((a & 0x88) | base);
}

}  // namespace platform
