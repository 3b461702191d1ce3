/*
 * Turns the items of an open screen into cells of the shared buffer, and raw keystrokes into the
 * keys the field editors act on. Drawing resolves an item's element from its repeat group, then
 * the element's place, then a colour per cell, and ends in writers that clip to the screen.
 * Reading a field walks the same places backwards, since a field's characters live in the buffer.
 * Keys pass through layers: the raw read shows the buffer and sets the last key, the next serves
 * help, the last turns armed keys into Enter.
 */
#include "screen/engine_core.h"

#include <algorithm>

#include "shell/error_codes.h"

namespace screen::internal {

// The stop must not return, because taking the back of an empty stack is undefined. The reference
// points into the stack vector, so do not hold it across opening or closing a screen.
OpenScreen& Core::Current() {
  if (stack.empty()) {
    dev.fatal.Stop(quendaro::FatalError{.context = "NO OPEN SCREEN",
                                        .code = quendaro::error::kNoOpenScreen});
  }
  return stack.back();
}

// ---- Geometry -----------------------------------------------------------------

const Item* Core::GroupOf(const OpenScreen& s, const Item& item) const {
  // Group numbers count from 1; 0, a negative number or one past the list leaves the item standing
  // alone.
  if (item.group <= 0 || item.group > static_cast<int>(s.groups.size())) return nullptr;
  return s.groups[static_cast<std::size_t>(item.group - 1)];
}

int Core::Elements(const OpenScreen& s, const Item& item) const {
  const Item* group = GroupOf(s, item);
  if (group == nullptr) return 1;
  return std::max(1, group->down) * std::max(1, group->across);
}

int Core::Element(const OpenScreen& s, const Item& item) const {
  const Item* group = GroupOf(s, item);
  if (group == nullptr || group->index == nullptr) return 1;
  // The index is read through its pointer on each call, so changing the variable moves the field
  // to another element without reopening the screen.
  int index = *group->index;
  return (index < 1 || index > Elements(s, item)) ? 1 : index;
}

Place Core::PlaceOf(const OpenScreen& s, const Item& item, int element) const {
  // Origin and item position both count from 1, hence the - 1. With 6 down and steps of 4 and 11,
  // element 9 of an item at (2, 6) on a full screen lands at row 2 + 4 * 2 = 10, column 6 + 11 * 1
  // = 17.
  Place place{s.origin.row + item.row - 1, s.origin.col + item.col - 1};
  const Item* group = GroupOf(s, item);
  if (group != nullptr) {
    const int down = std::max(1, group->down);
    place.row += group->row_step * ((element - 1) % down);
    place.col += group->col_step * ((element - 1) / down);
  }
  return place;
}

int Core::AreaRows(const Item& item) {
  switch (item.kind) {
    case ItemKind::kPaint:
    case ItemKind::kGrid:
    // A negative size counts as 0, so loops over the area simply do not run.
    case ItemKind::kTextBox: return std::max(0, item.rows);
    case ItemKind::kRepeat: return 0;
    default: return 1;
  }
}

int Core::AreaCols(const Item& item) {
  switch (item.kind) {
    case ItemKind::kText: return static_cast<int>(item.text.size());
    case ItemKind::kPaint:
    case ItemKind::kGrid:
    case ItemKind::kTextBox: return std::max(0, item.cols);
    case ItemKind::kDisplay:
    case ItemKind::kPicture:
    case ItemKind::kEntry: return std::max(0, item.width);
    case ItemKind::kRepeat: break;
  }
  return 0;
}

// ---- Colours --------------------------------------------------------------------

int Core::ItemAttr(const OpenScreen& s, int item, int element, int offset) const {
  // The first match wins: the current colour, the item's own colour, the colour recorded under the
  // cell, then the screen's colour.
  if (colour) return *colour;
  const Item& it = ItemAt(s, item);
  if (it.colour != kColourUnder) return it.colour & 0xFF;
  auto found = s.under.find(item);
  if (found != s.under.end() && element >= 1 &&
      element <= static_cast<int>(found->second.size())) {
    const auto& cells = found->second[element - 1];
    if (offset >= 0 && offset < static_cast<int>(cells.size())) return cells[offset];
  }
  return s.definition.colour & 0xFF;
}

// Swaps the two three-bit colours and leaves bits 0x08 and 0x80 in place: 0x07 becomes 0x70, and
// 0x4E becomes 0x6C.
int Core::Reverse(int a) { return ((a & 0x07) << 4) | ((a >> 4) & 0x07) | (a & 0x88); }

int Core::HighlightOf(const Item& item) const {
  return colour ? Reverse(*colour) : (item.highlight & 0xFF);
}

// ---- Cells ------------------------------------------------------------------------

bool Core::OnScreen(int row, int col) {
  return row >= 1 && row <= platform::kRows && col >= 1 && col <= platform::kCols;
}

void Core::PutChar(int row, int col, std::uint8_t ch, int attr) {
  if (!OnScreen(row, col)) return;
  cells().at(row, col) = platform::Cell{ch, static_cast<std::uint8_t>(attr)};
}

void Core::SetAttr(int row, int col, int attr) {
  if (OnScreen(row, col)) cells().at(row, col).attr = static_cast<std::uint8_t>(attr);
}

std::uint8_t Core::CharAt(int row, int col) const {
  // Cells off the screen read as blanks, so ReadItem returns the full length of the area even for
  // a field that is cut by the edge.
  return OnScreen(row, col) ? dev.screen.at(row, col).ch : ' ';
}

void Core::WriteItemRow(const OpenScreen& s, int item, int element, int row_in_area,
                        std::string_view text) {
  const Item& it = ItemAt(s, item);
  const Place p = PlaceOf(s, it, element);
  const int cols = AreaCols(it);
  // One colour for the whole row unless the item shows the colours under it.
  const bool one_colour = colour || it.colour != kColourUnder;
  const int row_attr = one_colour ? ItemAttr(s, item, element, 0) : 0;
  for (int c = 0; c < cols; ++c) {
    const auto ch = static_cast<std::uint8_t>(c < static_cast<int>(text.size()) ? text[c] : ' ');
    // The offset runs over the whole area row by row: in a field 10 columns wide, row 1 starts at
    // offset 10.
    const int attr = one_colour ? row_attr : ItemAttr(s, item, element, row_in_area * cols + c);
    PutChar(p.row + row_in_area, p.col + c, ch, attr);
  }
}

void Core::ColourItem(const OpenScreen& s, int item, int element, int attr) {
  const Item& it = ItemAt(s, item);
  const Place p = PlaceOf(s, it, element);
  const int rows = AreaRows(it);
  const int cols = AreaCols(it);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      SetAttr(p.row + r, p.col + c, attr >= 0 ? attr : ItemAttr(s, item, element, r * cols + c));
    }
  }
}

std::string Core::ReadItem(const OpenScreen& s, int item, int element) const {
  const Item& it = ItemAt(s, item);
  const Place p = PlaceOf(s, it, element);
  std::string text;
  for (int r = 0; r < AreaRows(it); ++r) {
    for (int c = 0; c < AreaCols(it); ++c) text += static_cast<char>(CharAt(p.row + r, p.col + c));
  }
  return text;
}

// ---- Keys ---------------------------------------------------------------------------

int Core::ReadKey() {
  dev.display.Present(dev.screen);
  int code = dev.keys.ReadKey();
  // Converted before it is stored, so callers that test the last key see Ctrl-Esc too.
  if (code == platform::kEndOfInput) code = key::kCtrlEsc;
  last_key = code;
  return code;
}

int Core::ReadKeyWithHelp() {
  for (;;) {
    int code = ReadKey();
    const bool help_key = code == key::F(1) || code == key::ShiftF(1);
    if (!help_key || topic.empty()) return code;
    ShowHelp();
  }
}

FieldKey Core::ReadFieldKey() {
  // Help is served before the armed check, so arming F1 has no effect while a topic is current.
  int code = ReadKeyWithHelp();
  if (IsArmed(code)) return FieldKey{key::kEnter, true};
  return FieldKey{code, false};
}

bool Core::IsArmed(int code) const {
  for (int i = 0; i < armed_count; ++i) {
    // Both ends are inclusive and each pair must be stored low to high; a reversed pair would
    // match nothing.
    if (code >= armed[i].first && code <= armed[i].second) return true;
  }
  return false;
}

void Core::Tone() { dev.speaker.Tone(kToneHertz, kToneMilliseconds); }

void Core::ShowEditCursor(int row, int col) {
  // A cursor one past the last column, 81, is held at 80.
  cells().cursor.row = std::clamp(row, 1, platform::kRows);
  cells().cursor.col = std::clamp(col, 1, platform::kCols);
  cells().cursor.shape = insert ? platform::CursorShape::kHalfBlock
                                : platform::CursorShape::kUnderline;
}

// ---- Fields -------------------------------------------------------------------------

int Core::ResolveField(const OpenScreen& s, int number) const {
  // With field 3 completed, 0 gives 3, -16383 gives 4 and -16385 gives 2. Before a first
  // completion, 0 resolves to no field.
  if (number <= 0) number = s.completed_field + 16384 + (number == 0 ? -16384 : number);
  if (number < 1 || number > static_cast<int>(s.fields.size())) return 0;
  return number;
}

EditedField Core::Edited(int field) {
  OpenScreen& s = Current();
  // The field number is not checked here, so it must already lie in 1 to the number of fields.
  const int index = s.fields[field - 1];
  const Item& item = ItemAt(s, index);
  const int element = Element(s, item);
  return EditedField{s, index, item, element, PlaceOf(s, item, element)};
}

std::string& Core::BoxText(OpenScreen& s, int field, int element) {
  const Item& it = ItemAt(s, s.fields[field - 1]);
  // The first use of a box element creates its text as blanks filling the visible area; later
  // calls return the stored text untouched.
  auto [entry, inserted] = s.box_text.try_emplace({field, element});
  if (inserted) entry->second.assign(static_cast<std::size_t>(AreaRows(it) * AreaCols(it)), ' ');
  return entry->second;
}

void Core::ShowTextBox(const OpenScreen& s, int item, int element, int top_row) {
  const Item& it = ItemAt(s, item);
  // Texts are keyed by field number, not item index, so the item is looked up in the field list
  // first.
  const int field = static_cast<int>(std::find(s.fields.begin(), s.fields.end(), item) -
                                     s.fields.begin()) + 1;
  auto found = s.box_text.find({field, element});
  const std::string blank;
  const std::string& text = found != s.box_text.end() ? found->second : blank;
  const int cols = AreaCols(it);
  for (int r = 0; r < AreaRows(it); ++r) {
    const std::size_t from = static_cast<std::size_t>((top_row + r) * cols);
    std::string_view line;
    // Rows past the end of the text stay empty and are drawn as blanks; substr would throw for a
    // start beyond the end.
    if (from < text.size()) line = std::string_view(text).substr(from, cols);
    WriteItemRow(s, item, element, r, line);
  }
}

}  // namespace screen::internal
