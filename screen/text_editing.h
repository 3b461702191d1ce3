#pragma once
// The editing steps that entry fields and text boxes share, on a text of fixed
// length with a cursor position 0..length (length: past the last cell). Each
// returns false when the step is refused (the caller sounds the warning tone).

#include <string>
#include <string_view>

namespace screen::internal {

struct EditText {
  std::string text;
  int pos = 0;

  int length() const { return static_cast<int>(text.size()); }

  // A character key: replaces (overwrite) or shifts the rest right (insert; refused
  // when the last cell holds a non-blank); refused at the end.
  bool Type(char ch, bool insert);
  // Removes the character before the cursor; nothing at the first position.
  void Backspace(bool insert);
  // Removes the character at the cursor, the rest moving left; refused at the end.
  bool Delete();
  // Inserts a blank at the cursor when the last cell is blank.
  bool InsertBlank();
  // Blanks from the cursor to the end.
  void BlankToEnd();
  // Switches the letter at the cursor between cases and moves right; refused at the end.
  bool SwitchCase();
};

// The keys that entry fields and text boxes treat alike: character keys (with
// keypad + and -), Left, Right, Backspace, Del, keypad *, Ins, Ctrl-End and
// Ctrl-\. kOther for every other key, which the editor handles itself.
enum class SharedKey { kDone, kRefused, kOther };
SharedKey EditSharedKey(EditText& edit, int code, bool& insert);

// The cell after a line's last non-blank; 0 for a blank line.
int TextEnd(std::string_view line);

// The character a key types: characters themselves, keypad + and - as "+" and
// "-"; 0 for every other key.
char TypedCharacter(int code);

}  // namespace screen::internal
