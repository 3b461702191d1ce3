#pragma once
// Key codes: one number per keystroke, the only names the program has for
// keys. Characters 32-255 (code page 437) are their own codes whatever the
// shift state; the special keys follow. The terminal's key parser produces
// them and the screen engine and the procedures act on them.

namespace platform::keys {

inline constexpr int kEsc = 256;
inline constexpr int kEnter = 257;
inline constexpr int kBackspace = 258;
inline constexpr int kTab = 259;
inline constexpr int kPadStar = 260;
inline constexpr int kHome = 261;
inline constexpr int kUp = 262;
inline constexpr int kPgUp = 263;
inline constexpr int kPadMinus = 264;
inline constexpr int kLeft = 265;
inline constexpr int kRight = 266;
inline constexpr int kPadPlus = 267;
inline constexpr int kEnd = 268;
inline constexpr int kDown = 269;
inline constexpr int kPgDn = 270;
inline constexpr int kIns = 271;
inline constexpr int kDel = 272;
inline constexpr int kShiftEsc = 273;
inline constexpr int kShiftEnter = 274;
inline constexpr int kShiftBackspace = 275;
inline constexpr int kShiftTab = 276;
inline constexpr int kShiftPadMinus = 277;
inline constexpr int kShiftPadPlus = 278;
inline constexpr int kCtrlEsc = 279;
inline constexpr int kCtrlEnter = 280;
inline constexpr int kCtrlBackspace = 281;
inline constexpr int kCtrlPrtSc = 282;
inline constexpr int kCtrlHome = 283;
inline constexpr int kCtrlPgUp = 284;
inline constexpr int kCtrlLeft = 285;
inline constexpr int kCtrlRight = 286;
inline constexpr int kCtrlEnd = 287;
inline constexpr int kCtrlPgDn = 288;
inline constexpr int kShiftSpace = 289;
inline constexpr int kCtrlSpace = 290;

// Ctrl and Alt with a letter: 512 / 1024 + the upper-case letter.
inline constexpr int kCtrlLetter = 512;
inline constexpr int kAltLetter = 1024;
constexpr int Ctrl(char letter) {
  return kCtrlLetter + ((letter >= 'a' && letter <= 'z') ? letter - 'a' + 'A' : letter);
}
constexpr int Alt(char letter) {
  return kAltLetter + ((letter >= 'a' && letter <= 'z') ? letter - 'a' + 'A' : letter);
}
// Ctrl-\ switches the case of a letter in the editors.
inline constexpr int kCtrlBackslash = kCtrlLetter + '\\';

// F1-F12 and their Shift, Ctrl and Alt forms; n is 1-12.
inline constexpr int kF1 = 2049;
inline constexpr int kShiftF1 = 3585;
inline constexpr int kCtrlF1 = 2561;
inline constexpr int kAltF1 = 3073;
constexpr int F(int n) { return kF1 - 1 + n; }
constexpr int ShiftF(int n) { return kShiftF1 - 1 + n; }
constexpr int CtrlF(int n) { return kCtrlF1 - 1 + n; }
constexpr int AltF(int n) { return kAltF1 - 1 + n; }

constexpr bool IsCharacter(int code) { return code >= 32 && code <= 255; }

}  // namespace platform::keys
