#pragma once
// How a colour attribute shows on a monochrome display. The terminal display
// applies it to every cell when CellBuffer::monochrome is set.

#include <cstdint>

namespace platform {

// Blink and bright (0x88) stay. Blue on black (the underline attribute, a AND
// 0x77 == 0x01) stays as it is. Otherwise, with background b and foreground f:
// bright: 0x70 when b is 7, else 0x07; not bright: 0x00 when f == b, 0x07 when
// b is not 7 and f is not 0, else 0x70.
std::uint8_t MonochromeAttribute(std::uint8_t attribute);

}  // namespace platform
