#include "platform/terminal/key_sequences.h"

namespace platform {

namespace {

// A key's codes alone and with Shift, Ctrl or Alt; 0 where the PC gives none.
// Shift leaves the cursor keys as they are, as it does on a PC with NumLock off.
struct KeyCodes {
  int plain, shift, ctrl, alt;
};

constexpr KeyCodes kCodes[] = {
    /* kEsc */ {keys::kEsc, keys::kShiftEsc, keys::kCtrlEsc, 0},
    /* kEnter */ {keys::kEnter, keys::kShiftEnter, keys::kCtrlEnter, 0},
    /* kBackspace */ {keys::kBackspace, keys::kShiftBackspace, keys::kCtrlBackspace, 0},
    /* kTab */ {keys::kTab, keys::kShiftTab, 0, 0},
    /* kSpace */ {' ', keys::kShiftSpace, keys::kCtrlSpace, 0},
    /* kKeypadStar */ {keys::kPadStar, keys::kPadStar, 0, 0},
    /* kKeypadMinus */ {keys::kPadMinus, keys::kShiftPadMinus, 0, 0},
    /* kKeypadPlus */ {keys::kPadPlus, keys::kShiftPadPlus, 0, 0},
    /* kHome */ {keys::kHome, keys::kHome, keys::kCtrlHome, 0},
    /* kUp */ {keys::kUp, keys::kUp, 0, 0},
    /* kPgUp */ {keys::kPgUp, keys::kPgUp, keys::kCtrlPgUp, 0},
    /* kLeft */ {keys::kLeft, keys::kLeft, keys::kCtrlLeft, 0},
    /* kRight */ {keys::kRight, keys::kRight, keys::kCtrlRight, 0},
    /* kEnd */ {keys::kEnd, keys::kEnd, keys::kCtrlEnd, 0},
    /* kDown */ {keys::kDown, keys::kDown, 0, 0},
    /* kPgDn */ {keys::kPgDn, keys::kPgDn, keys::kCtrlPgDn, 0},
    /* kIns */ {keys::kIns, keys::kIns, 0, 0},
    /* kDel */ {keys::kDel, keys::kDel, 0, 0},
    /* kPrtSc */ {0, 0, keys::kCtrlPrtSc, 0},
};
static_assert(sizeof(kCodes) / sizeof(kCodes[0]) == static_cast<int>(KeyName::kF1));

}  // namespace

std::optional<int> KeyCodeOf(KeyName name, int modifiers) {
  KeyCodes codes{};
  if (name >= KeyName::kF1) {
    int n = static_cast<int>(name) - static_cast<int>(KeyName::kF1);
    codes = {keys::kF1 + n, keys::kShiftF1 + n, keys::kCtrlF1 + n, keys::kAltF1 + n};
  } else {
    codes = kCodes[static_cast<int>(name)];
  }
  int code = 0;
  switch (modifiers) {
    case 0:
      code = codes.plain;
      break;
    case kShift:
      code = codes.shift;
      break;
    case kCtrl:
      code = codes.ctrl;
      break;
    case kAlt:
      code = codes.alt;
      break;
    default:
      break;
  }
  if (code == 0) return std::nullopt;
  return code;
}

}  // namespace platform
