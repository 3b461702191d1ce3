#include "tests/random_keys_mix.h"

#include <array>
#include <span>
#include <string>

#include "screen/key_codes.h"

namespace random_keys {

namespace key = screen::key;

namespace {

// Codes that no key produces: below the characters, between the tables,
// beyond the F-keys, and far out.
constexpr std::array kStrayCodes = {-2,   0,    1,    31,   291,  300,  511,  512,   603,
                                    1024, 1115, 2048, 2061, 2573, 3597, 4096, 65535, 70000};

// The bar's movements and the calendar's paging.
constexpr std::array kBarMoves = {key::kUp,  key::kDown,     key::kLeft, key::kRight,
                                  key::kTab, key::kShiftTab, key::kHome, key::kEnd};
constexpr std::array kMonths = {key::kPgUp, key::kPgDn};
constexpr std::array kYears = {key::kCtrlPgUp, key::kCtrlPgDn};

// What the entry field and the text box act on.
constexpr std::array kEditing = {
    key::kLeft,    key::kRight,    key::kUp,        key::kDown,         key::kHome,
    key::kEnd,     key::kTab,      key::kShiftTab,  key::kBackspace,    key::kDel,
    key::kIns,     key::kPadStar,  key::kPadPlus,   key::kPadMinus,     key::kCtrlHome,
    key::kCtrlEnd, key::kCtrlLeft, key::kCtrlRight, key::kShiftPadPlus, key::kCtrlBackslash,
    key::kEnter,   key::kEsc,      key::kPgUp,      key::kPgDn};
// The day sheet's own keys besides saving and leaving.
constexpr std::array kSheetKeys = {key::F(3), key::F(5), key::F(10), key::Ctrl('N')};
constexpr std::array kHelpKeys = {key::F(1), key::ShiftF(1)};

// One way of drawing a key: a range of codes or a list, with its weight.
struct Draw {
  int weight;
  int low = 0, high = -1;          // a range, when low <= high
  std::span<const int> keys = {};  // otherwise one of these
};

template <std::size_t N>
constexpr Draw List(int weight, const std::array<int, N>& keys) {
  return {weight, 0, -1, std::span<const int>(keys)};
}
constexpr Draw Range(int weight, int low, int high) { return {weight, low, high}; }
constexpr Draw One(int weight, int code) { return {weight, code, code}; }

// Weights in parts of a thousand; what is left goes to the whole table.
constexpr std::array kCalendarDraws = {
    List(400, kBarMoves),  List(80, kMonths),  List(30, kYears),    One(20, key::kCtrlHome),
    One(150, key::kEnter), One(20, key::kEsc), List(10, kHelpKeys), Range(50, 32, 255),
};
constexpr std::array kDaySheetDraws = {
    Range(330, 32, 126),      Range(50, 128, 255),    List(300, kEditing), List(60, kSheetKeys),
    One(25, key::kCtrlEnter), One(12, key::kCtrlEsc), List(5, kHelpKeys),
};

template <std::size_t N>
int DrawFrom(const std::array<Draw, N>& draws, std::mt19937& random, bool* whole_table) {
  int roll = std::uniform_int_distribution<int>(0, 999)(random);
  for (const Draw& draw : draws) {
    if (roll >= draw.weight) {
      roll -= draw.weight;
      continue;
    }
    if (draw.low <= draw.high) {
      return std::uniform_int_distribution<int>(draw.low, draw.high)(random);
    }
    return draw.keys[std::uniform_int_distribution<std::size_t>(0, draw.keys.size() - 1)(random)];
  }
  *whole_table = true;
  return 0;
}

}  // namespace

Screen ScreenOf(const platform::CellBuffer& screen) {
  const std::string stop_row = screen.RowText(15);
  if (stop_row.find("Press Esc to quit program, Enter to continue") != std::string::npos) {
    return Screen::kStopBox;
  }
  const std::string legend = screen.RowText(25);
  if (legend.starts_with("F1 help F5 Remark ")) return Screen::kDaySheet;
  if (legend.starts_with("F1 help CtlEsc quit")) return Screen::kCalendar;
  if (screen.RowText(19).substr(10, 15) == " PRESS ANY KEY ") return Screen::kOpening;
  return Screen::kOther;
}

std::string_view ScreenName(Screen screen) {
  switch (screen) {
    case Screen::kOpening: return "opening screen";
    case Screen::kCalendar: return "calendar";
    case Screen::kDaySheet: return "day sheet";
    case Screen::kStopBox: return "stop box";
    case Screen::kOther: return "other";
  }
  return "?";
}

int KeyMix::AnyKey() {
  // Characters 224 codes, specials 35, Ctrl and Alt letters 2 x 26 and
  // Ctrl-\, F-keys 4 x 12: a code of the table, nearly evenly; sometimes a
  // stray code.
  if (Pick(0, 99) < 3) {
    return kStrayCodes[static_cast<std::size_t>(Pick(0, kStrayCodes.size() - 1))];
  }
  switch (Pick(0, 5)) {
    case 0:
    case 1: return Pick(32, 255);
    case 2: return Pick(key::kEsc, key::kCtrlSpace);
    case 3: return Pick(0, 26) == 26 ? key::kCtrlBackslash : key::Ctrl('A') + Pick(0, 25);
    case 4: return key::Alt('A') + Pick(0, 25);
    default: {
      constexpr int kFirst[] = {key::F(1), key::ShiftF(1), key::CtrlF(1), key::AltF(1)};
      return kFirst[Pick(0, 3)] + Pick(0, 11);
    }
  }
}

int KeyMix::Calendar() {
  // Ctrl-Esc leaves the calendar and with it the program: only now and then.
  if (Pick(1, 3000) == 1) return key::kCtrlEsc;
  int code = key::kCtrlEsc;
  while (code == key::kCtrlEsc) {
    bool whole_table = false;
    code = DrawFrom(kCalendarDraws, random_, &whole_table);
    if (whole_table) code = AnyKey();
  }
  return code;
}

int KeyMix::DaySheet() {
  bool whole_table = false;
  int code = DrawFrom(kDaySheetDraws, random_, &whole_table);
  return whole_table ? AnyKey() : code;
}

int KeyMix::Next(Screen screen) {
  switch (screen) {
    case Screen::kCalendar: return Calendar();
    case Screen::kDaySheet: return DaySheet();
    case Screen::kStopBox: return Pick(0, 1) == 0 ? key::kEnter : AnyKey();
    case Screen::kOpening:
    case Screen::kOther: return AnyKey();
  }
  return AnyKey();
}

}  // namespace random_keys
