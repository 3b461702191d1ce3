#include "keyboard/keystroke.h"

#include <array>

namespace keyboard {

namespace {

struct Word {
  int code;
  std::uint16_t keystroke;
};

// The keys whose BIOS word the program's key code stands for.
constexpr std::array<Word, 27> kBiosWords = {{
    {256, 0x011B},  // Esc
    {257, 0x1C0D},  // Enter
    {258, 0x0E08},  // Backspace
    {259, 0x0F09},  // Tab
    {260, 0x372A},  // keypad *
    {261, 0x4700},  // Home
    {262, 0x4800},  // Up
    {263, 0x4900},  // PgUp
    {264, 0x4A2D},  // keypad -
    {265, 0x4B00},  // Left
    {266, 0x4D00},  // Right
    {267, 0x4E2B},  // keypad +
    {268, 0x4F00},  // End
    {269, 0x5000},  // Down
    {270, 0x5100},  // PgDn
    {271, 0x5200},  // Ins
    {272, 0x5300},  // Del
    {276, 0x0F00},  // Shift-Tab
    {280, 0x1C0A},  // Ctrl-Enter
    {281, 0x0E7F},  // Ctrl-Backspace
    {282, 0x7200},  // Ctrl-PrtSc
    {283, 0x7700},  // Ctrl-Home
    {284, 0x8400},  // Ctrl-PgUp
    {285, 0x7300},  // Ctrl-Left
    {286, 0x7400},  // Ctrl-Right
    {287, 0x7500},  // Ctrl-End
    {288, 0x7600},  // Ctrl-PgDn
}};

// Function keys: the base key code of each set and the scan codes of F1-F10
// (consecutive) and of F11, F12.
struct FunctionKeys {
  int base;  // code of F1 in the set, minus 1
  std::uint8_t f1;
  std::uint8_t f11;
};
constexpr std::array<FunctionKeys, 4> kFunctionKeys = {{
    {2048, 0x3B, 0x85},  // F1-F12
    {3584, 0x54, 0x87},  // Shift
    {2560, 0x5E, 0x89},  // Ctrl
    {3072, 0x68, 0x8B},  // Alt
}};

constexpr std::uint16_t kEscapeScan = 0xF000;
constexpr int kEscapeLimit = 0x1000;

std::uint16_t WordOf(std::uint8_t scan, std::uint8_t character) {
  return static_cast<std::uint16_t>(scan << 8 | character);
}

}  // namespace

std::optional<std::uint16_t> KeystrokeOf(int key_code) {
  if (key_code >= 32 && key_code <= 255) return static_cast<std::uint16_t>(key_code);
  for (const Word& w : kBiosWords) {
    if (w.code == key_code) return w.keystroke;
  }
  for (const FunctionKeys& set : kFunctionKeys) {
    const int n = key_code - set.base;
    if (n >= 1 && n <= 10) return WordOf(static_cast<std::uint8_t>(set.f1 + n - 1), 0);
    if (n == 11 || n == 12) return WordOf(static_cast<std::uint8_t>(set.f11 + n - 11), 0);
  }
  if (key_code > 0 && key_code < kEscapeLimit) {
    return static_cast<std::uint16_t>(kEscapeScan | key_code);
  }
  return std::nullopt;
}

std::optional<int> KeyCodeOf(std::uint16_t keystroke) {
  if ((keystroke & kEscapeScan) == kEscapeScan) return keystroke & (kEscapeLimit - 1);
  for (const Word& w : kBiosWords) {
    if (w.keystroke == keystroke) return w.code;
  }
  const std::uint8_t scan = keystroke >> 8;
  const std::uint8_t character = keystroke & 0xFF;
  // The enhanced keyboard's grey keys give 0xE0 where the others give 0.
  const bool extended = character == 0 || (character == 0xE0 && scan != 0);
  if (!extended) {
    if (character >= 32) return character;
    // Ctrl with a letter: the letter's place in the alphabet.
    if (character >= 1 && character <= 26) return 512 + 'A' + character - 1;
    return std::nullopt;
  }
  for (const Word& w : kBiosWords) {
    if (w.keystroke == WordOf(scan, 0)) return w.code;
  }
  for (const FunctionKeys& set : kFunctionKeys) {
    if (scan >= set.f1 && scan < set.f1 + 10) return set.base + 1 + (scan - set.f1);
    if (scan == set.f11 || scan == set.f11 + 1) return set.base + 11 + (scan - set.f11);
  }
  return std::nullopt;
}

}  // namespace keyboard
