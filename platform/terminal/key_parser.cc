#include "platform/terminal/key_parser.h"

#include <array>
#include <utility>

#include "platform/cp437.h"
#include "platform/terminal/key_sequences.h"

namespace platform {

namespace {

constexpr unsigned char kEscByte = 0x1B;
// Longest CSI or SS3 body and longest string (DCS, OSC, ...) kept; longer ones
// are read to their end and dropped.
constexpr std::size_t kMaxSequence = 64;
constexpr std::size_t kMaxString = 512;
// kitty reports Caps Lock and Num Lock as modifiers; they change no key.
constexpr int kLockModifiers = 64 | 128;

bool IsLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char32_t Upper(char32_t c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Ctrl with a letter. Four of them stand in for keys that many terminals
// cannot send: Ctrl-J (line feed, what a PC gives for Ctrl-Enter) for
// Ctrl-Enter, Ctrl-Q for Ctrl-Esc, Ctrl-D ("ditto") for Shift-keypad + and
// Ctrl-B ("blank") for keypad *.
int CtrlLetter(char32_t upper) {
  switch (upper) {
    case 'J':
      return keys::kCtrlEnter;
    case 'Q':
      return keys::kCtrlEsc;
    case 'D':
      return keys::kShiftPadPlus;
    case 'B':
      return keys::kPadStar;
    default:
      return keys::kCtrlLetter + static_cast<int>(upper);
  }
}

std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

char32_t DecodeUtf8(std::string_view bytes) {
  auto lead = static_cast<unsigned char>(bytes[0]);
  char32_t cp = lead & (bytes.size() == 2 ? 0x1F : bytes.size() == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  }
  // Overlong forms and surrogates are not characters.
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[bytes.size()] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    return 0;
  }
  return cp;
}

// The parameters of a CSI sequence: an optional private prefix (< = > ?),
// numbers separated by ';' (a ':' sub-parameter is ignored), intermediates.
struct CsiParams {
  char prefix = 0;
  std::array<int, 4> n{-1, -1, -1, -1};
  int count = 0;
  bool intermediates = false;
  int at(int i, int absent) const { return i < count && n[i] >= 0 ? n[i] : absent; }
};

CsiParams ParseParams(std::string_view params) {
  CsiParams p;
  std::size_t i = 0;
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') p.prefix = params[i++];
  bool in_sub = false;
  bool any = false;
  for (; i < params.size(); ++i) {
    char c = params[i];
    if (c >= '0' && c <= '9') {
      if (in_sub) continue;
      any = true;
      if (p.count < static_cast<int>(p.n.size())) {
        int& v = p.n[p.count];
        v = (v < 0 ? 0 : v) * 10 + (c - '0');
        if (v > 10'000'000) v = 10'000'000;
      }
    } else if (c == ';') {
      ++p.count;
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else if (c >= 0x20 && c <= 0x2F) {
      p.intermediates = true;
    }
  }
  if (any || p.count > 0) ++p.count;
  return p;
}

// Modifier number of xterm and kitty (1 + bits) to bits.
int ModifierBits(int parameter) { return (parameter < 1 ? 1 : parameter) - 1; }

}  // namespace

void KeyParser::Add(std::string_view bytes, std::int64_t now_ms, int console_modifiers) {
  if (bytes.empty()) return;
  last_byte_ms_ = now_ms;
  for (char c : bytes) AddByte(static_cast<unsigned char>(c), console_modifiers);
}

std::optional<std::int64_t> KeyParser::Deadline() const {
  if (!pending_.empty()) return last_byte_ms_ + kEscapeTimeoutMs;
  if (in_paste_) return last_byte_ms_ + kPasteTimeoutMs;
  return std::nullopt;
}

void KeyParser::Timeout(std::int64_t now_ms) {
  if (!pending_.empty() && now_ms - last_byte_ms_ >= kEscapeTimeoutMs) {
    bool lone_escape = pending_.size() == 1 && static_cast<unsigned char>(pending_[0]) == kEscByte;
    bool alt_p = pending_ == "\x1bP";
    pending_.clear();
    overflow_ = false;
    if (lone_escape) Named(KeyName::kEsc, 0);
    if (alt_p) Key(keys::kAltLetter + 'P');
  }
  if (in_paste_ && pending_.empty() && now_ms - last_byte_ms_ >= kPasteTimeoutMs) {
    in_paste_ = false;
  }
}

std::vector<KeyInput> KeyParser::Take() { return std::exchange(out_, {}); }

void KeyParser::AddByte(unsigned char b, int cm) {
  if (pending_.empty()) {
    Ground(b, cm);
    return;
  }
  auto first = static_cast<unsigned char>(pending_[0]);
  if (first != kEscByte) {  // inside a UTF-8 character
    if ((b & 0xC0) != 0x80) {
      pending_.clear();
      Ground(b, cm);
      return;
    }
    pending_ += static_cast<char>(b);
    if (pending_.size() == Utf8Length(first)) {
      char32_t cp = DecodeUtf8(pending_);
      pending_.clear();
      if (cp != 0) Character(cp);
    }
    return;
  }
  if (pending_.size() == 1) {  // ESC and its second byte
    if (b == '[' || b == 'O' || b == 'P' || b == ']') {
      pending_ += static_cast<char>(b);
      return;
    }
    pending_.clear();
    if (b == kEscByte) {
      // Two Escs in one read (tmux folds quick ones): the first is Esc, the
      // second may still start a sequence.
      Named(KeyName::kEsc, 0);
      pending_.assign(1, static_cast<char>(kEscByte));
      return;
    }
    if (IsLetter(b)) {
      Key(keys::kAltLetter + static_cast<int>(Upper(b)));
      return;
    }
    // Esc then another key, folded into one read.
    Named(KeyName::kEsc, 0);
    Ground(b, cm);
    return;
  }
  char kind = pending_[1];
  if (kind == '[' || kind == 'O') {
    if (kind == '[' && pending_.size() == 2 && b == '[') {  // console F1-F5: ESC [ [ A
      pending_ += static_cast<char>(b);
      return;
    }
    bool console_f = kind == '[' && pending_.size() == 3 && pending_[2] == '[';
    bool final_byte = b >= 0x40 && b <= 0x7E;
    bool body_byte = kind == '[' ? (b >= 0x20 && b <= 0x3F) : ((b >= '0' && b <= '9') || b == ';');
    if (console_f || final_byte) {
      pending_ += static_cast<char>(b);
      DispatchEscape(cm);
    } else if (body_byte) {
      if (pending_.size() < kMaxSequence) {
        pending_ += static_cast<char>(b);
      } else {
        overflow_ = true;
      }
    } else {  // a byte that cannot belong to it: the sequence was cut short
      pending_.clear();
      overflow_ = false;
      Ground(b, cm);
    }
    return;
  }
  // ESC P is Alt-P unless a device control string follows: those the
  // terminal sends start with a parameter or intermediate byte ("1$r", ">|").
  if (kind == 'P' && pending_.size() == 2 && !(b >= 0x20 && b <= 0x3F)) {
    pending_.clear();
    Key(keys::kAltLetter + 'P');
    Ground(b, cm);
    return;
  }
  // A string (DCS, OSC) runs to ST (ESC \) or BEL.
  bool after_escape = static_cast<unsigned char>(pending_.back()) == kEscByte;
  if (b == 0x07 || (after_escape && b == '\\')) {
    if (after_escape) pending_.pop_back();
    DispatchString();
    return;
  }
  if (after_escape) {  // ESC inside a string that is not ST: a new sequence
    pending_.assign(1, static_cast<char>(kEscByte));
    overflow_ = false;
    AddByte(b, cm);
    return;
  }
  if (pending_.size() < kMaxString || b == kEscByte) {
    pending_ += static_cast<char>(b);
  } else {
    overflow_ = true;
  }
}

void KeyParser::Ground(unsigned char b, int cm) {
  if (b == kEscByte) {
    pending_.assign(1, static_cast<char>(b));
    return;
  }
  if (b >= 0x80) {
    if (b >= 0xC2 && b <= 0xF4) pending_.assign(1, static_cast<char>(b));
    return;  // a stray continuation byte or an invalid lead: dropped
  }
  if (b == 0x7F) {
    Named(KeyName::kBackspace, cm);
  } else if (b == ' ') {
    Named(KeyName::kSpace, cm);
  } else if (b > ' ') {
    Character(b);
  } else if (b == 0x00) {
    Key(keys::kCtrlSpace);
  } else if (b == 0x08) {
    if (options_.erase_is_backspace) {
      Named(KeyName::kBackspace, cm);
    } else {
      Key(keys::kCtrlBackspace);
    }
  } else if (b == 0x09) {
    Named(KeyName::kTab, cm);
  } else if (b == 0x0D) {
    Named(KeyName::kEnter, cm);
  } else if (b == 0x1C) {
    Key(keys::kCtrlBackslash);  // also the console's PrtSc
  } else if (b <= 0x1A) {
    Key(CtrlLetter(b + '@'));
  }
  // 1D-1F (Ctrl-] Ctrl-^ Ctrl-_) have no key code.
}

void KeyParser::DispatchEscape(int cm) {
  std::string seq = std::exchange(pending_, {});
  if (std::exchange(overflow_, false)) return;
  if (options_.linux_console) {
    for (const FixedSequence& s : kLinuxConsoleSequences) {
      if (seq == s.bytes) return Named(s.name, s.modifiers | cm);
    }
  }
  for (const FixedSequence& s : kFixedSequences) {
    if (seq == s.bytes) return Named(s.name, s.modifiers ? s.modifiers : cm);
  }
  std::string_view body = std::string_view(seq).substr(2);
  if (seq[1] == '[') {
    DispatchCsi(body, cm);
  } else {
    DispatchSs3(body, cm);
  }
}

void KeyParser::DispatchCsi(std::string_view body, int cm) {
  char final_byte = body.back();
  CsiParams p = ParseParams(body.substr(0, body.size() - 1));
  if (p.intermediates) return;  // DECRQM answers and the like
  if (p.prefix == '?') {
    if (final_byte == 'u') Emit({KeyInput::Kind::kKittyFlags, p.at(0, 0)});
    if (final_byte == 'c') Emit({KeyInput::Kind::kDeviceAttributes, p.at(0, 0)});
    return;
  }
  if (p.prefix == '>') {
    if (final_byte == 'm' && p.at(0, 0) == 4) Emit({KeyInput::Kind::kModifyOtherKeys, p.at(1, 0)});
    return;
  }
  if (p.prefix != 0) return;
  // Explicit modifiers win; without them the console's state counts.
  int mods = p.count >= 2 ? ModifierBits(p.at(1, 1)) : cm;
  if (final_byte == 'u') {
    NumberedKey(p.at(0, 0), ModifierBits(p.at(1, 1)));
    return;
  }
  if (final_byte == '~' || final_byte == '^' || final_byte == '@') {
    int number = p.at(0, 0);
    if (final_byte == '~') {
      if (number == 27 && p.count >= 3) {  // modifyOtherKeys: CSI 27 ; m ; code ~
        NumberedKey(p.at(2, 0), ModifierBits(p.at(1, 1)));
        return;
      }
      if (number == 200 || number == 201) {
        in_paste_ = number == 200;
        paste_characters_ = 0;
        return;
      }
    } else {  // rxvt: ^ for Ctrl, @ for Ctrl-Shift
      mods = final_byte == '^' ? kCtrl : kCtrl | kShift;
    }
    if (options_.linux_console) {
      for (const auto& k : kLinuxConsoleShiftF1F2) {
        if (k.number == number && mods == kShift) {
          Named(k.name, kShift);
          return;
        }
      }
      for (const auto& k : kLinuxConsoleShiftedF) {
        if (k.number == number) {
          Named(k.name, kShift);
          return;
        }
      }
    }
    for (const auto& k : kTildeKeys) {
      if (k.number == number) {
        Named(k.name, mods);
        return;
      }
    }
    return;
  }
  if (p.at(0, 1) != 1) return;
  for (const auto& k : kCsiFinalKeys) {
    if (k.final_byte == final_byte) {
      Named(k.name, mods);
      return;
    }
  }
}

void KeyParser::DispatchSs3(std::string_view body, int cm) {
  char final_byte = body.back();
  std::string_view digits = body.substr(0, body.size() - 1);
  int mods = cm;
  if (!digits.empty()) {  // SS3 5M, SS3 1;5P: the last number is the modifier
    std::size_t semicolon = digits.rfind(';');
    if (semicolon != std::string_view::npos) digits = digits.substr(semicolon + 1);
    int m = 0;
    for (char c : digits) m = m * 10 + (c - '0');
    mods = ModifierBits(m);
  }
  for (const auto& k : kSs3FinalKeys) {
    if (k.final_byte == final_byte) {
      Named(k.name, mods);
      return;
    }
  }
  std::size_t i = kSs3CharacterFinals.find(final_byte);
  if (i != std::string_view::npos) {
    Character(static_cast<unsigned char>(kSs3Characters[i]));
  }
}

void KeyParser::DispatchString() {
  std::string seq = std::exchange(pending_, {});
  if (std::exchange(overflow_, false)) return;
  // DECRQSS answer for the cursor style: DCS 1 $ r Ps SP q
  std::string_view s = std::string_view(seq).substr(2);
  if (seq[1] == 'P' && s.size() >= 5 && s.substr(0, 3) == "1$r" && s.substr(s.size() - 2) == " q") {
    int style = 0;
    for (char c : s.substr(3, s.size() - 5)) {
      if (c < '0' || c > '9') return;
      style = style * 10 + (c - '0');
    }
    Emit({KeyInput::Kind::kCursorStyle, style});
  }
}

void KeyParser::NumberedKey(int code, int mods) {
  mods &= ~kLockModifiers;
  for (const auto& k : kKittyKeys) {
    if (k.number == code) return Named(k.name, mods);
  }
  auto cp = static_cast<char32_t>(code);
  bool private_use = cp >= 0xE000 && cp <= 0xF8FF;  // kitty's function and modifier keys
  if (code < 0x20 || (cp >= 0x7F && cp <= 0x9F) || private_use || cp > 0x10FFFF) return;
  if (mods == 0) {
    Character(cp);
  } else if (mods == kShift) {
    Character(Upper(cp));
  } else if (mods == kCtrl && IsLetter(cp)) {
    Key(CtrlLetter(Upper(cp)));
  } else if (mods == kCtrl && cp == '\\') {
    Key(keys::kCtrlBackslash);
  } else if (mods == kAlt && IsLetter(cp)) {
    Key(keys::kAltLetter + static_cast<int>(Upper(cp)));
  }
}

void KeyParser::Named(KeyName name, int mods) {
  if (auto code = KeyCodeOf(name, mods)) Key(*code);
}

void KeyParser::Character(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return;  // controls are never characters
  if (in_paste_) {
    if (paste_characters_ >= kMaxPasteCharacters) return;
    ++paste_characters_;
  }
  auto ch = UnicodeToCp437(cp);
  if (!ch || *ch < 0x20) {  // the PC's glyphs below 0x20 cannot be typed
    Emit({KeyInput::Kind::kRefused, static_cast<int>(cp)});
    return;
  }
  Emit({KeyInput::Kind::kKey, *ch});
}

void KeyParser::Key(int code) {
  if (in_paste_) return;  // pasted text never turns into commands
  Emit({KeyInput::Kind::kKey, code});
}

void KeyParser::Emit(KeyInput input) { out_.push_back(input); }

}  // namespace platform
