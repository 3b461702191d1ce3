#pragma once
// Keystroke words: what the PC's keyboard buffer holds for one keystroke,
// scan code in the high byte and character code in the low byte, turned into
// the program's key codes and back.
//
//   character keys 32-255   0x00cc (no scan code kept: the character decides)
//   Esc, Enter, Tab, ...    the BIOS word, e.g. Enter 0x1C0D, Ctrl-Enter 0x1C0A
//   cursor and edit keys    scan code, character 0, e.g. Home 0x4700, PgDn 0x5100
//   F1-F12 (Shift, Ctrl, Alt)  scan code, character 0: F1 0x3B00 ... F12 0x8600
//   Ctrl-letters            read from the BIOS word (character 1-26) too
//   every other key code    0xF000 + the code (Ctrl-letters, Shift-Esc, ...): the BIOS
//                           gives these no word of their own, and scan codes from
//                           0xF0 up never come from a keyboard
#include <cstdint>
#include <optional>

namespace keyboard {

// The word for a key code; nullopt for a code that no key produces.
std::optional<std::uint16_t> KeystrokeOf(int key_code);
// The key code of a word; nullopt for a word that stands for no key of the program.
std::optional<int> KeyCodeOf(std::uint16_t keystroke);

}  // namespace keyboard
