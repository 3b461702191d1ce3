// The one-line editor of an entry field. The text being edited is the text
// the field shows on the screen, which is the variable through its picture
// after DISPLAY_FIELDS, or what the user typed before an armed key completed
// the field; so typing that is not yet stored is never lost by coming back.
#include <algorithm>

#include "screen/engine_core.h"
#include "screen/pictures.h"
#include "screen/text_editing.h"

namespace screen::internal {

namespace {

constexpr int kEntryTabStop = 8;

void Draw(Core& core, const Place& p, const std::string& text, int attr) {
  for (int c = 0; c < static_cast<int>(text.size()); ++c) {
    core.PutChar(p.row, p.col + c, static_cast<std::uint8_t>(text[c]), attr);
  }
}

}  // namespace

EditEnd EditEntry(Core& core, int field) {
  const EditedField f = core.Edited(field);
  const std::string original = core.ReadItem(f.s, f.index, f.element);
  EditText edit{original, 0};
  const int width = edit.length();

  // Ends the edit: the text shown in the field's own colours, the cursor hidden.
  auto finish = [&](const std::string& shown, EditEnd end) {
    core.WriteItemRow(f.s, f.index, f.element, 0, shown);
    core.HideCursor();
    return end;
  };

  for (;;) {
    Draw(core, f.place, edit.text, core.HighlightOf(f.item));
    core.ShowEditCursor(f.place.row, f.place.col + edit.pos);
    const FieldKey pressed = core.ReadFieldKey();
    if (pressed.armed) return finish(edit.text, EditEnd::kForward);

    const int code = pressed.code;
    const SharedKey shared = EditSharedKey(edit, code, core.insert);
    bool refused = shared == SharedKey::kRefused;
    if (shared == SharedKey::kOther) {
      switch (code) {
        case key::kHome: edit.pos = 0; break;
        case key::kEnd: edit.pos = std::max(0, std::min(TextEnd(edit.text), width - 1)); break;
        case key::kTab:
          refused = edit.pos >= width;
          if (!refused) edit.pos = std::min((edit.pos / kEntryTabStop + 1) * kEntryTabStop, width);
          break;
        case key::kShiftTab:
          refused = edit.pos == 0;
          if (!refused) edit.pos = (edit.pos - 1) / kEntryTabStop * kEntryTabStop;
          break;
        case key::kCtrlHome:
          edit.pos = 0;
          edit.BlankToEnd();
          break;
        case key::kEnter:
        case key::kDown:
          if (IsNumberPicture(f.item.picture)) {
            const quendaro::REAL value = NumberOfPicture(edit.text, f.item.picture);
            f.item.variable.SetNumber(f.element, value);
            return finish(PictureOfNumber(value, f.item.picture), EditEnd::kForward);
          }
          f.item.variable.SetText(f.element, edit.text);
          return finish(PictureOfText(edit.text, f.item.picture), EditEnd::kForward);
        case key::kUp: return finish(original, EditEnd::kBackward);
        case key::kEsc:
          if (edit.text == original) return finish(original, EditEnd::kBackward);
          edit = EditText{original, edit.pos};
          break;
        default: refused = true; break;
      }
    }
    if (refused) core.Tone();
  }
}

}  // namespace screen::internal
