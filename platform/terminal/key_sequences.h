#pragma once
// What terminals send for the keys of a PC keyboard, as constant tables.
//
// A sequence names a key (KeyName) and sometimes its modifiers; KeyCodeOf then
// turns name and modifiers into the program's key code. The tables cover the
// forms that xterm, the VTE terminals, kitty (its keyboard protocol with
// flags 1), foot, Alacritty, rxvt, tmux and the Linux console send; sequences
// that carry parameters (CSI 5;5~, CSI 13;5u, CSI 27;5;13~, CSI 1;5H) are
// looked up by their number or final byte.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/key_codes.h"

namespace platform {

// The keys that sequences name, before their modifiers count.
enum class KeyName : std::uint8_t {
  kEsc, kEnter, kBackspace, kTab, kSpace,
  kKeypadStar, kKeypadMinus, kKeypadPlus,
  kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel, kPrtSc,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
};

// Modifier bits as xterm and kitty number them (their parameter minus 1).
inline constexpr int kShift = 1;
inline constexpr int kAlt = 2;
inline constexpr int kCtrl = 4;

// The key code of a named key with modifiers, or nothing when the PC has no
// code for that combination (Ctrl-Up, Alt-Home, Ctrl-Shift-anything).
std::optional<int> KeyCodeOf(KeyName name, int modifiers);

// A complete sequence with a fixed meaning.
struct FixedSequence {
  std::string_view bytes;
  KeyName name;
  int modifiers = 0;
};

// Sequences that never carry parameters, in every terminal.
inline constexpr FixedSequence kFixedSequences[] = {
    {"\x1b[Z", KeyName::kTab, kShift},  // back tab
    // Linux console F1-F5.
    {"\x1b[[A", KeyName::kF1}, {"\x1b[[B", KeyName::kF2}, {"\x1b[[C", KeyName::kF3},
    {"\x1b[[D", KeyName::kF4}, {"\x1b[[E", KeyName::kF5},
    // rxvt: Ctrl with the arrows as SS3 a-d, Shift as CSI a-d.
    {"\x1bOc", KeyName::kRight, kCtrl}, {"\x1bOd", KeyName::kLeft, kCtrl},
    {"\x1b[a", KeyName::kUp, kShift}, {"\x1b[b", KeyName::kDown, kShift},
    {"\x1b[c", KeyName::kRight, kShift}, {"\x1b[d", KeyName::kLeft, kShift},
};

// On the Linux console the application keypad sends SS3 R, S and l for
// keypad *, - and +, where xterm means F3, F4 and the keypad comma.
inline constexpr FixedSequence kLinuxConsoleSequences[] = {
    {"\x1bOR", KeyName::kKeypadStar},
    {"\x1bOS", KeyName::kKeypadMinus},
    {"\x1bOl", KeyName::kKeypadPlus},
};

// CSI n ~ (and rxvt's CSI n ^, n $, n @), with CSI n ; m ~ for modifiers.
struct NumberedKey {
  int number;
  KeyName name;
};
inline constexpr NumberedKey kTildeKeys[] = {
    {1, KeyName::kHome},  {2, KeyName::kIns},   {3, KeyName::kDel},   {4, KeyName::kEnd},
    {5, KeyName::kPgUp},  {6, KeyName::kPgDn},  {7, KeyName::kHome},  {8, KeyName::kEnd},
    {11, KeyName::kF1},   {12, KeyName::kF2},   {13, KeyName::kF3},   {14, KeyName::kF4},
    {15, KeyName::kF5},   {17, KeyName::kF6},   {18, KeyName::kF7},   {19, KeyName::kF8},
    {20, KeyName::kF9},   {21, KeyName::kF10},  {23, KeyName::kF11},  {24, KeyName::kF12},
};

// The Linux console's Shift-F3 to Shift-F10.
inline constexpr NumberedKey kLinuxConsoleShiftedF[] = {
    {25, KeyName::kF3}, {26, KeyName::kF4}, {28, KeyName::kF5}, {29, KeyName::kF6},
    {31, KeyName::kF7}, {32, KeyName::kF8}, {33, KeyName::kF9}, {34, KeyName::kF10},
};
// Its Shift-F1 and Shift-F2 send what F11 and F12 send; only the modifier
// state tells them apart.
inline constexpr NumberedKey kLinuxConsoleShiftF1F2[] = {{23, KeyName::kF1}, {24, KeyName::kF2}};

// The final byte of CSI 1 ; m X and of SS3 [m] X.
struct FinalKey {
  char final_byte;
  KeyName name;
};
inline constexpr FinalKey kCsiFinalKeys[] = {
    {'A', KeyName::kUp},   {'B', KeyName::kDown}, {'C', KeyName::kRight}, {'D', KeyName::kLeft},
    {'H', KeyName::kHome}, {'F', KeyName::kEnd},  {'P', KeyName::kF1},    {'Q', KeyName::kF2},
    {'R', KeyName::kF3},   {'S', KeyName::kF4},
};
// SS3 adds the application keypad: * + - Enter, and the keys that stay
// characters (digits, point, slash, equals, comma) in ss3_characters.
inline constexpr FinalKey kSs3FinalKeys[] = {
    {'A', KeyName::kUp},   {'B', KeyName::kDown},       {'C', KeyName::kRight},
    {'D', KeyName::kLeft}, {'H', KeyName::kHome},       {'F', KeyName::kEnd},
    {'P', KeyName::kF1},   {'Q', KeyName::kF2},         {'R', KeyName::kF3},
    {'S', KeyName::kF4},   {'j', KeyName::kKeypadStar}, {'k', KeyName::kKeypadPlus},
    {'m', KeyName::kKeypadMinus}, {'M', KeyName::kEnter},
};
// SS3 final -> the character the keypad key types (SS3 p is keypad 0).
inline constexpr std::string_view kSs3CharacterFinals = "pqrstuvwxynoXl";
inline constexpr std::string_view kSs3Characters = "0123456789./=,";

// kitty's key numbers for CSI number ; m u. Other printable numbers are
// Unicode characters; the rest of the private-use area (modifier keys, media
// keys, tmux's internal numbers) is ignored.
inline constexpr NumberedKey kKittyKeys[] = {
    {27, KeyName::kEsc},          {13, KeyName::kEnter},        {127, KeyName::kBackspace},
    {8, KeyName::kBackspace},     {9, KeyName::kTab},           {32, KeyName::kSpace},
    {57414, KeyName::kEnter},     {57411, KeyName::kKeypadStar}, {57412, KeyName::kKeypadMinus},
    {57413, KeyName::kKeypadPlus}, {57361, KeyName::kPrtSc},
};

}  // namespace platform
