// The editor of a text box: rows x columns of text, the text running on from
// the end of one row to the start of the next. The text is the box's own copy
// of its memo (see Core::BoxText); it reaches the memo when the box completes
// with Enter or Down on its last row, or through UPDATE_FIELDS.
#include <algorithm>

#include "screen/engine_core.h"
#include "screen/text_editing.h"

namespace screen::internal {

namespace {

constexpr int kBoxTabStop = 10;

struct Box {
  int rows;       // rows shown
  int cols;
  int text_rows;  // rows of the whole text
  int top = 0;    // the first text row shown

  // Capped because a position just past a full last row would divide into a row that does not
  // exist: with 30 characters in 10 columns, position 30 counts as row 2, column 9.
  int Row(int pos) const { return std::min(pos / cols, text_rows - 1); }
  int Col(int pos) const { return std::min(pos - Row(pos) * cols, cols - 1); }
};

// Looks at the text as one run, so a word that continues from one row into the next has a single
// start.
bool IsWordStart(const std::string& text, int i) {
  return text[i] != ' ' && (i == 0 || text[i - 1] == ' ');
}

void Draw(Core& core, const Place& p, const Box& box, const std::string& text, int attr) {
  for (int r = 0; r < box.rows; ++r) {
    for (int c = 0; c < box.cols; ++c) {
      const std::size_t at = static_cast<std::size_t>((box.top + r) * box.cols + c);
      const char ch = at < text.size() ? text[at] : ' ';
      core.PutChar(p.row + r, p.col + c, static_cast<std::uint8_t>(ch), attr);
    }
  }
}

}  // namespace

// Edits a working copy until a key ends the field. Leaving through finish stores that copy as the
// box's text, but only Enter or Down at the start of the last row also writes the bound variable.
EditEnd EditTextBox(Core& core, int field) {
  const EditedField f = core.Edited(field);
  std::string& shown = core.BoxText(f.s, field, f.element);
  const std::string original = shown;
  EditText edit{original, 0};
  const int length = edit.length();
  Box box{std::max(1, f.item.rows), std::max(1, f.item.cols), 1};
  // Rounds up, so 25 characters in 10 columns make 3 rows.
  box.text_rows = std::max(1, (length + box.cols - 1) / box.cols);
  // An empty text has no cell to edit, so the field is passed over with a tone.
  if (length == 0) {
    core.Tone();
    return EditEnd::kForward;
  }

  auto finish = [&](EditEnd end) {
    shown = edit.text;
    core.ShowTextBox(f.s, f.index, f.element, box.top);
    core.HideCursor();
    return end;
  };
  // Scrolls the view by `rows` (negative: up), the cursor moving with it.
  auto scroll = [&](int rows) {
    // The view stops where the last row of text reaches the bottom of the box: 10 rows in a box of
    // 4 allow a top of at most 6.
    const int top = std::clamp(box.top + rows, 0, std::max(0, box.text_rows - box.rows));
    if (top == box.top) return false;
    // Moves the cursor by as many rows as the view, so it stays on the same line of the box.
    const int row = std::clamp(box.Row(edit.pos) + top - box.top, 0, box.text_rows - 1);
    edit.pos = row * box.cols + box.Col(edit.pos);
    box.top = top;
    return true;
  };

  for (;;) {
    const int row = box.Row(edit.pos);
    // Shifts the view just far enough to show the cursor's row: in a box of 4 with top 0, moving
    // to row 6 makes top 3.
    box.top = std::clamp(box.top, row - box.rows + 1, row);
    Draw(core, f.place, box, edit.text, core.HighlightOf(f.item));
    core.ShowEditCursor(f.place.row + row - box.top, f.place.col + (edit.pos - row * box.cols));
    const FieldKey pressed = core.ReadFieldKey();
    // The edits stay in the box's text here, without reaching the variable.
    if (pressed.armed) return finish(EditEnd::kForward);

    const int code = pressed.code;
    const int col = box.Col(edit.pos);
    const int row_start = row * box.cols;
    const bool last_row = row == box.text_rows - 1;
    const std::string_view line = std::string_view(edit.text).substr(row_start, box.cols);
    bool refused = false;
    if (code == key::kShiftPadPlus) {
      // The character in the same column of the row above.
      refused = !edit.Type(row > 0 ? edit.text[row_start - box.cols + col] : ' ', core.insert);
    } else if (const SharedKey shared = EditSharedKey(edit, code, core.insert);
               shared != SharedKey::kOther) {
      // Keys the shared editor does not know come back as kOther and go on to the switch below.
      refused = shared == SharedKey::kRefused;
    } else {
      switch (code) {
        case key::kUp:
          refused = row == 0;
          if (!refused) edit.pos = row_start - box.cols + col;
          break;
        case key::kDown:
          if (!last_row) {
            // The last row may be short: with 25 characters in 10 columns, Down from 18 stops at
            // 25, not 28.
            edit.pos = std::min(edit.pos + box.cols, length);
          } else if (edit.pos == row_start) {
            f.item.variable.SetText(f.element, edit.text);
            return finish(EditEnd::kForward);
          } else {
            // Away from the row's start, the first Down only returns there with a tone; a second
            // one completes the box. Enter does the same silently.
            refused = true;
            edit.pos = row_start;
          }
          break;
        case key::kEnter:
          if (!last_row) {
            edit.pos = row_start + box.cols;
          } else if (edit.pos == row_start) {
            f.item.variable.SetText(f.element, edit.text);
            return finish(EditEnd::kForward);
          } else {
            edit.pos = row_start;
          }
          break;
        case key::kTab:
          refused = col >= box.cols - 1;
          // Stops are at columns 0, 10, 20 counted from 0: column 3 goes to 10, and past the last
          // stop the cursor goes to the row's last column.
          if (!refused) edit.pos = row_start + std::min((col / kBoxTabStop + 1) * kBoxTabStop, box.cols - 1);
          break;
        case key::kShiftTab:
          refused = edit.pos == row_start;
          // The - 1 makes a cursor already on a stop go to the one before: 13 goes to 10, 10 goes
          // to 0.
          if (!refused) edit.pos = row_start + (col - 1) / kBoxTabStop * kBoxTabStop;
          break;
        case key::kHome: {
          const std::size_t first = line.find_first_not_of(' ');
          edit.pos = row_start + (first == std::string_view::npos ? 0 : static_cast<int>(first));
          break;
        }
        // The cap keeps the cursor from spilling into the next row when this one is full.
        case key::kEnd: edit.pos = row_start + std::min(TextEnd(line), box.cols - 1); break;
        case key::kCtrlHome: edit.pos = row_start; break;
        case key::kCtrlLeft: {
          // Starting one cell back lets repeated presses go from word to word, across rows too.
          int at = edit.pos - 1;
          while (at >= 0 && !IsWordStart(edit.text, at)) --at;
          refused = at < 0;
          if (!refused) edit.pos = at;
          break;
        }
        case key::kCtrlRight: {
          int at = edit.pos + 1;
          while (at < length && !IsWordStart(edit.text, at)) ++at;
          refused = at >= length;
          if (!refused) edit.pos = at;
          break;
        }
        case key::kPgUp: refused = !scroll(-box.rows); break;
        case key::kPgDn: refused = !scroll(box.rows); break;
        // A step of the whole text is more than the view can move, so the clamp in scroll takes it
        // to the first or last view.
        case key::kCtrlPgUp: refused = !scroll(-box.text_rows); break;
        case key::kCtrlPgDn: refused = !scroll(box.text_rows); break;
        case key::kEsc:
          // Esc leaves only when nothing differs from the text at entry; otherwise it restores
          // that text and editing goes on, so a second Esc leaves.
          if (edit.text == original) return finish(EditEnd::kBackward);
          edit.text = original;
          break;
        default: refused = true; break;
      }
    }
    if (refused) core.Tone();
  }
}

}  // namespace screen::internal
