/*
 * Edits a text of fixed length in place: a step that takes a cell out adds a blank at the end, and
 * one that puts a cell in first drops a blank from there, so the length stays the same.
 * EditSharedKey asks TypedCharacter whether a code types something and otherwise picks a step by
 * key; a step's false becomes kRefused.
 */
#include "screen/text_editing.h"

#include "screen/key_codes.h"

namespace screen::internal {

bool EditText::Type(char ch, bool insert) {
  if (pos >= length()) return false;
  if (insert) {
    // The last cell is dropped to make room, so it must be blank: X typed at position 0 of "AB "
    // gives "XAB", and a further insert is refused.
    if (text.back() != ' ') return false;
    text.pop_back();
    text.insert(text.begin() + pos, ch);
  } else {
    text[pos] = ch;
  }
  ++pos;
  return true;
}

void EditText::Backspace(bool insert) {
  if (pos == 0) return;
  --pos;
  if (insert) {
    text.erase(text.begin() + pos);
    text.push_back(' ');
  } else {
    text[pos] = ' ';
  }
}

bool EditText::Delete() {
  if (pos >= length()) return false;
  text.erase(text.begin() + pos);
  text.push_back(' ');
  return true;
}

bool EditText::InsertBlank() {
  if (pos >= length() || text.back() != ' ') return false;
  text.pop_back();
  text.insert(text.begin() + pos, ' ');
  return true;
}

void EditText::BlankToEnd() {
  for (int i = pos; i < length(); ++i) text[i] = ' ';
}

bool EditText::SwitchCase() {
  if (pos >= length()) return false;
  char& c = text[pos];
  if (c >= 'a' && c <= 'z') {
    c = static_cast<char>(c - 'a' + 'A');
  } else if (c >= 'A' && c <= 'Z') {
    c = static_cast<char>(c - 'A' + 'a');
  }
  // A digit, blank or sign is left as it is but still stepped over.
  ++pos;
  return true;
}

SharedKey EditSharedKey(EditText& edit, int code, bool& insert) {
  bool done = true;
  if (const char ch = TypedCharacter(code)) {
    done = edit.Type(ch, insert);
  } else {
    switch (code) {
      case key::kLeft:
        done = edit.pos > 0;
        if (done) --edit.pos;
        break;
      case key::kRight:
        done = edit.pos < edit.length();
        if (done) ++edit.pos;
        break;
      case key::kBackspace: edit.Backspace(insert); break;
      case key::kDel: done = edit.Delete(); break;
      case key::kPadStar: done = edit.InsertBlank(); break;
      // The mode is the caller's variable, so it lasts from one key to the next.
      case key::kIns: insert = !insert; break;
      case key::kCtrlEnd: edit.BlankToEnd(); break;
      case key::kCtrlBackslash: done = edit.SwitchCase(); break;
      default: return SharedKey::kOther;
    }
  }
  return done ? SharedKey::kDone : SharedKey::kRefused;
}

int TextEnd(std::string_view line) {
  const std::size_t last = line.find_last_not_of(' ');
  return last == std::string_view::npos ? 0 : static_cast<int>(last) + 1;
}

char TypedCharacter(int code) {
  if (key::IsCharacter(code)) return static_cast<char>(code);
  if (code == key::kPadPlus) return '+';
  if (code == key::kPadMinus) return '-';
  return 0;
}

}  // namespace screen::internal
