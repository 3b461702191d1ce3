/*
 * Keeps a stack of open screens over one buffer of character cells and moves values between the
 * program's variables and the fields on it. OPEN_SCREEN saves the cells a window will cover,
 * pushes the screen and draws its items; CLOSE_SCREEN and LeaveProcedure pop screens and put the
 * saved cells back. The field operations turn field numbers of the current screen into items
 * through ForFields, while Put, GetText and GetNumber look for their item in the whole stack. The
 * shared state, with the set colour, armed keys and help topic, lives in Core.
 */
#include "screen/engine.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "screen/engine_core.h"
#include "screen/pictures.h"
#include "shell/error_codes.h"

namespace screen {

using internal::Core;
using internal::OpenScreen;
using internal::Place;

namespace {

// All field numbers, for the field operations given no first field.
constexpr int kAllFieldsLast = 30000;

// Draws one item at every element of its group (opening step 4).
void DrawItem(Core& core, const OpenScreen& s, int index) {
  const Item& item = core.ItemAt(s, index);
  for (int element = 1; element <= core.Elements(s, item); ++element) {
    const Place p = core.PlaceOf(s, item, element);
    switch (item.kind) {
      case ItemKind::kText:
        for (int c = 0; c < static_cast<int>(item.text.size()); ++c) {
          const auto ch = static_cast<std::uint8_t>(item.text[c]);
          // A transparent character is skipped altogether, so the cell below keeps both its
          // character and its colour.
          if (item.transparent != kNoTransparent && ch == item.transparent) continue;
          core.PutChar(p.row, p.col + c, ch, core.ItemAttr(s, index, element, c));
        }
        break;
      case ItemKind::kPaint:
        for (int r = 0; r < Core::AreaRows(item); ++r) core.WriteItemRow(s, index, element, r, "");
        break;
      case ItemKind::kDisplay:
      case ItemKind::kPicture:
      case ItemKind::kEntry:
      // No text is passed here: DISPLAY_FIELDS writes the values of entries and text boxes, Put
      // those of display and picture fields.
      case ItemKind::kTextBox: core.ColourItem(s, index, element, -1); break;
      case ItemKind::kGrid:
      case ItemKind::kRepeat: break;
    }
  }
}

// Remembers the colours under the items that take them: the paints' before the
// paints are drawn, the other items' after.
void TakeColoursUnder(Core& core, OpenScreen& s, bool paints) {
  for (int index = 0; index < static_cast<int>(s.definition.items.size()); ++index) {
    const Item& item = core.ItemAt(s, index);
    if (item.colour != kColourUnder || item.kind == ItemKind::kRepeat) continue;
    // Each call handles one of the two sorts, so the pair of calls in OPEN_SCREEN takes an item's
    // colours exactly once.
    if ((item.kind == ItemKind::kPaint) != paints) continue;
    auto& per_element = s.under[index];
    for (int element = 1; element <= core.Elements(s, item); ++element) {
      const Place p = core.PlaceOf(s, item, element);
      std::vector<std::uint8_t> attrs;
      for (int r = 0; r < Core::AreaRows(item); ++r) {
        for (int c = 0; c < Core::AreaCols(item); ++c) {
          const int row = p.row + r;
          const int col = p.col + c;
          // Cells off the screen get the screen's own colour instead of being left out, so the
          // list keeps one entry per cell, row by row: an area of 2 rows by 10 columns gives 20
          // even when partly outside.
          attrs.push_back(Core::OnScreen(row, col) ? core.cells().at(row, col).attr
                                                   : static_cast<std::uint8_t>(s.definition.colour));
        }
      }
      per_element.push_back(std::move(attrs));
    }
  }
}

void BlankScreen(Core& core, int attr) {
  for (int r = 1; r <= platform::kRows; ++r) {
    for (int c = 1; c <= platform::kCols; ++c) core.PutChar(r, c, ' ', attr);
  }
}

void Restore(Core& core, const OpenScreen& s) {
  // Only a window has saved cells. They lie row by row, so in a window 5 columns wide the cell at
  // r = 2, c = 3 is number 2 * 5 + 3 = 13.
  if (!s.window) return;
  for (int r = 0; r < s.saved_rows; ++r) {
    for (int c = 0; c < s.saved_cols; ++c) {
      core.cells().at(s.origin.row + r, s.origin.col + c) = s.saved[r * s.saved_cols + c];
    }
  }
}

// Pops the current screen, putting back what lay under it.
void CloseTop(Core& core) {
  OpenScreen top = std::move(core.stack.back());
  core.stack.pop_back();
  Restore(core, top);
  // A full screen saved nothing, so closing it leaves the cells as they are while other screens
  // remain open. The display is blanked only when it was the last; the test relies on the pop
  // above having been done.
  if (!top.window && core.stack.empty()) {
    BlankScreen(core, core.colour.value_or(top.definition.colour & 0xFF));
  }
}

// Two definitions of the same window over the same items are the same screen.
bool SameScreen(const ScreenDefinition& a, const ScreenDefinition& b) {
  // The items are compared by address and count, so an equal copy of the array makes a different
  // screen.
  return a.rows == b.rows && a.cols == b.cols && a.row == b.row && a.col == b.col &&
         a.colour == b.colour && a.border == b.border && a.help == b.help &&
         a.items.data() == b.items.data() && a.items.size() == b.items.size();
}

// Field numbers start at 1 and s.fields holds item indexes: with fields {1, 3}, field 2 is item 3.
// The caller must have checked the range.
const Item* ItemOfField(Core& core, OpenScreen& s, int field) {
  return &core.ItemAt(s, s.fields[field - 1]);
}

// The field operations act on first..last (resolved as field numbers).
template <typename Action>
void ForFields(Core& core, std::optional<int> first, std::optional<int> last, Action action) {
  OpenScreen& s = core.Current();
  int from = 1;
  int to = kAllFieldsLast;
  // With no numbers the action runs on every field, with a first number alone on that field. A
  // first that resolves to 0 ends the call. A last that resolves to 0 means through the final
  // field if it was given as a positive number, otherwise just the first field.
  if (first) {
    from = core.ResolveField(s, *first);
    to = last ? core.ResolveField(s, *last) : from;
    if (from == 0) return;
    if (to == 0) to = last && *last > 0 ? kAllFieldsLast : from;
  }
  // Cuts the range to the fields there are: on a screen of 4 fields, 30000 becomes 4. A screen
  // without fields gives 0 and the loop does not run.
  to = std::min(to, static_cast<int>(s.fields.size()));
  for (int field = from; field <= to; ++field) {
    // The action gets the one element that Core::Element gives for the item, not every element of
    // the group as in DrawItem.
    const Item* item = ItemOfField(core, s, field);
    action(s, field, *item, core.Element(s, *item));
  }
}

// Finds a display or picture field in the open screens, most recent first.
std::pair<OpenScreen*, int> FindItem(Core& core, const Item& item) {
  core.Current();  // fatal 58 without a screen
  for (auto s = core.stack.rbegin(); s != core.stack.rend(); ++s) {
    const auto items = s->definition.items;
    // An item is known by its address within the screen's array, so callers must pass the very
    // object the screen was defined with; a copy is not found.
    if (!items.empty() && &item >= items.data() && &item < items.data() + items.size()) {
      return {&*s, static_cast<int>(&item - items.data())};
    }
  }
  // The callers test for this null: Put then does nothing, GetText returns an empty text and
  // GetNumber 0.
  return {nullptr, -1};
}

std::string Upper(std::string_view text) {
  std::string out(text);
  // The cast matters because toupper is undefined for negative values, which a plain char above
  // 0x7F can be.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

Engine::Engine(Devices devices) : state_(std::make_unique<State>(devices)) {}
// Defined here, where State is a complete type, as the unique_ptr needs in order to delete it.
Engine::~Engine() = default;

// ---- Screens ---------------------------------------------------------------------

void Engine::OPEN_SCREEN(const ScreenDefinition& definition) {
  Core& core = *state_;
  OpenScreen s;
  s.definition = definition;
  // The procedure depth at opening decides when LeaveProcedure closes the screen.
  s.owner = core.depth;
  // A colour from SET_COLOUR wins over the screen's own, of which the low 8 bits are used.
  const int attr = core.colour.value_or(definition.colour & 0xFF);
  if (definition.rows <= 0) {
    // A full screen: the open windows are forgotten, what they covered stays lost.
    std::erase_if(core.stack, [](const OpenScreen& open) { return open.window; });
    BlankScreen(core, attr);
  } else {
    s.window = true;
    // The origin is moved onto the screen first, so the sizes below are cut against a valid
    // corner. On 25 rows, a window of 10 rows at row 20 keeps min(10, 25 - 20 + 1) = 6.
    s.origin = Place{std::clamp(definition.row, 1, platform::kRows),
                     std::clamp(definition.col, 1, platform::kCols)};
    s.saved_rows = std::min(definition.rows, platform::kRows - s.origin.row + 1);
    s.saved_cols = std::min(std::max(definition.cols, 0), platform::kCols - s.origin.col + 1);
    try {
      // All the memory is taken before the first cell is blanked, so a shortage shows up while the
      // display is still whole.
      s.saved.reserve(static_cast<std::size_t>(s.saved_rows * s.saved_cols));
    } catch (const std::bad_alloc&) {
      core.dev.fatal.Stop(quendaro::FatalError{.context = "OPEN_SCREEN",
                                               .code = quendaro::error::kInsufficientMemory});
    }
    for (int r = 0; r < s.saved_rows; ++r) {
      for (int c = 0; c < s.saved_cols; ++c) {
        // Each cell must be saved before the next line blanks it.
        s.saved.push_back(core.cells().at(s.origin.row + r, s.origin.col + c));
        core.PutChar(s.origin.row + r, s.origin.col + c, ' ', attr);
      }
    }
  }
  // Once SET_COLOUR has set a border, the borders in screen definitions no longer apply.
  if (definition.border != kNoBorder && !core.border_by_colour) {
    core.cells().border_colour = definition.border & 15;
  }
  for (int index = 0; index < static_cast<int>(definition.items.size()); ++index) {
    if (IsField(definition.items[index].kind)) s.fields.push_back(index);
    if (definition.items[index].kind == ItemKind::kRepeat) {
      // This points into the caller's item array, as do the address tests in FindItem, so the
      // array must outlive the open screen.
      s.groups.push_back(&definition.items[index]);
    }
  }
  // s is moved from here; the drawing below must use the screen on the stack.
  core.stack.push_back(std::move(s));
  OpenScreen& open = core.stack.back();

  TakeColoursUnder(core, open, true);
  // Paints are drawn first wherever they stand in the array, so a paint listed last cannot cover a
  // text listed before it.
  for (int index = 0; index < static_cast<int>(definition.items.size()); ++index) {
    if (definition.items[index].kind == ItemKind::kPaint) DrawItem(core, open, index);
  }
  // Taken between the two drawing passes, so an entry lying on a painted area remembers the
  // paint's colour and not that of the blanked screen.
  TakeColoursUnder(core, open, false);
  for (int index = 0; index < static_cast<int>(definition.items.size()); ++index) {
    if (definition.items[index].kind != ItemKind::kPaint) DrawItem(core, open, index);
  }
  core.HideCursor();
}

// Only the top screen is compared. With an empty stack, or another screen on top, the call does
// nothing.
void Engine::CLOSE_SCREEN(const ScreenDefinition& definition) {
  Core& core = *state_;
  if (!core.stack.empty() && SameScreen(core.stack.back().definition, definition)) CloseTop(core);
}

int Engine::OpenScreens() const { return static_cast<int>(state_->stack.size()); }

// Must be paired with LeaveProcedure, since screens opened from here on belong to the new depth.
void Engine::EnterProcedure() { ++state_->depth; }

// Closes the screens opened at the current depth or deeper, newest first, then steps back one
// level. With owners 0, 1, 2, 2 at depth 2, the last two are closed and the depth becomes 1.
void Engine::LeaveProcedure() noexcept {
  Core& core = *state_;
  while (!core.stack.empty() && core.stack.back().owner >= core.depth) CloseTop(core);
  // Screens of this depth lying beneath one with a lower owner are dropped without putting their
  // cells back, which would write over the screen above them.
  std::erase_if(core.stack, [&](const OpenScreen& s) { return s.owner >= core.depth; });
  if (core.depth > 0) --core.depth;
}

// ---- Keys --------------------------------------------------------------------------

int Engine::LAST_KEY() const { return state_->last_key; }

void Engine::ARM_KEY(std::optional<int> first, std::optional<int> last) {
  Core& core = *state_;
  // A call without a first key disarms every range.
  if (!first) {
    core.armed_count = 0;
    return;
  }
  // When the list is full, a further range is ignored without notice.
  if (core.armed_count == kMaxArmedRanges) return;
  const int a = *first;
  const int b = last.value_or(a);
  // The ends are put in order, so 290 to 256 is stored as 256 to 290; a single key becomes a range
  // of one.
  core.armed[core.armed_count++] = {std::min(a, b), std::max(a, b)};
}

void Engine::WAIT_KEY() {
  state_->HideCursor();
  state_->ReadKeyWithHelp();
}

void Engine::WaitKeyWithoutHelp() {
  state_->HideCursor();
  state_->ReadKey();
}

void Engine::Tone() { state_->Tone(); }

bool Engine::InsertMode() const { return state_->insert; }

// ---- Colour and direct output ---------------------------------------------------------

void Engine::SET_COLOUR(std::optional<int> foreground, std::optional<int> background,
                        std::optional<int> border) {
  Core& core = *state_;
  // Without arguments the screens' own colours count again; the border and the flag that guards it
  // stay as they are.
  if (!foreground && !background && !border) {
    core.colour.reset();
    return;
  }
  // A border given alone leaves the text colour untouched.
  if (border) {
    core.cells().border_colour = *border & 15;
    core.border_by_colour = true;
    if (!foreground && !background) return;
  }
  const int fg = foreground.value_or(7);
  const int bg = background.value_or(0);
  // Foregrounds from 16 to 31 are colours 0 to 15 with the top bit set: foreground 20 on
  // background 1 gives 4 + 0x80 + 16 = 0x94. A missing half counts as 7 on 0.
  core.colour = (fg & 15) + (fg >= 16 ? 0x80 : 0) + (bg & 7) * 16;
}

std::optional<int> Engine::CurrentColour() const { return state_->colour; }

void Engine::BLANK_AREA(int row, int col, int rows, int cols) {
  Core& core = *state_;
  for (int r = row; r < row + rows; ++r) {
    for (int c = col; c < col + cols; ++c) {
      if (!Core::OnScreen(r, c)) continue;
      // With no set colour each cell keeps its own, and only its character is blanked.
      core.PutChar(r, c, ' ', core.colour.value_or(core.cells().at(r, c).attr));
    }
  }
}

void Engine::SHOW_TEXT(int row, int col, std::string_view text, Picture picture) {
  Core& core = *state_;
  const std::string shown = PICTURE_TEXT(text, picture);
  for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
    const int c = col + i;
    // Text that runs off the screen is cut, not wrapped; one that starts left of column 1 still
    // shows its later characters.
    if (!Core::OnScreen(row, c)) continue;
    core.PutChar(row, c, static_cast<std::uint8_t>(shown[i]),
                 core.colour.value_or(core.cells().at(row, c).attr));
  }
}

void Engine::SHOW_TEXT(int row, int col, quendaro::REAL value, Picture picture) {
  // The number is already formatted, so kNone keeps the picture from being applied a second time.
  SHOW_TEXT(row, col, PICTURE_TEXT(value, picture), Picture::kNone);
}

// ---- Fields ---------------------------------------------------------------------------

void Engine::SELECT_FIELD(int field) {
  OpenScreen& s = state_->Current();
  const int number = state_->ResolveField(s, field);
  // A number that resolves to 0 leaves the current field as it was, but the pending advance is
  // cleared either way.
  if (number != 0) s.current_field = number;
  s.pending_advance = false;
}

void Engine::ERASE_FIELDS(std::optional<int> first, std::optional<int> last) {
  Core& core = *state_;
  ForFields(core, first, last, [&](OpenScreen& s, int field, const Item& item, int element) {
    const int index = s.fields[field - 1];
    switch (item.kind) {
      // For a grid only the variable is set to 0; nothing is drawn here.
      case ItemKind::kGrid: item.variable.SetNumber(element, 0); break;
      case ItemKind::kEntry:
        core.WriteItemRow(s, index, element, 0, "");
        if (IsNumberPicture(item.picture)) {
          item.variable.SetNumber(element, 0);
        } else {
          item.variable.SetText(element, "");
        }
        break;
      case ItemKind::kTextBox: {
        std::string& text = core.BoxText(s, field, element);
        // Filled with spaces and not cleared, so the box text keeps its length while the variable
        // below gets an empty text.
        std::fill(text.begin(), text.end(), ' ');
        core.ShowTextBox(s, index, element, 0);
        item.variable.SetText(element, "");
        break;
      }
      default: break;
    }
  });
}

void Engine::DISPLAY_FIELDS(std::optional<int> first, std::optional<int> last) {
  Core& core = *state_;
  ForFields(core, first, last, [&](OpenScreen& s, int field, const Item& item, int element) {
    const int index = s.fields[field - 1];
    if (item.kind == ItemKind::kEntry) {
      const std::string text = IsNumberPicture(item.picture)
                                   ? PictureOfNumber(item.variable.Number(element), item.picture)
                                   : PictureOfText(item.variable.Text(element), item.picture);
      core.WriteItemRow(s, index, element, 0, text);
    } else if (item.kind == ItemKind::kTextBox) {
      std::string& text = core.BoxText(s, field, element);
      // The old length is kept because the box text must not become shorter than it was.
      const std::size_t size = text.size();
      text = item.variable.Text(element);
      // The box shows whole rows: the memo padded to a row end, and at least the box.
      const std::size_t cols = static_cast<std::size_t>(std::max(1, item.cols));
      // Rounds up to whole rows: with 20 columns, 45 characters need (45 + 19) / 20 * 20 = 60. If
      // the box text held 100 before, it stays at 100. Counting at least one column avoids a
      // division by zero.
      std::size_t shown = std::max(size, (text.size() + cols - 1) / cols * cols);
      text.resize(shown, ' ');
      core.ShowTextBox(s, index, element, 0);
    }
  });
}

void Engine::UPDATE_FIELDS(std::optional<int> first, std::optional<int> last) {
  Core& core = *state_;
  ForFields(core, first, last, [&](OpenScreen& s, int field, const Item& item, int element) {
    const int index = s.fields[field - 1];
    if (item.kind == ItemKind::kEntry) {
      const std::string text = core.ReadItem(s, index, element);
      if (IsNumberPicture(item.picture)) {
        // The number is read with the same picture that DISPLAY_FIELDS formats it with, so the two
        // must stay in step.
        item.variable.SetNumber(element, NumberOfPicture(text, item.picture));
      } else {
        item.variable.SetText(element, text);
      }
    } else if (item.kind == ItemKind::kTextBox) {
      // The text goes to the variable with the spaces that DISPLAY_FIELDS padded it with.
      item.variable.SetText(element, core.BoxText(s, field, element));
    }
  });
}

// ---- Display and picture fields ---------------------------------------------------------

void Engine::Put(const Item& item, std::string_view text) {
  // The item may belong to any open screen, not just the current one; the most recent screen that
  // holds it is used.
  auto [s, index] = FindItem(*state_, item);
  if (s == nullptr) return;
  const int element = state_->Element(*s, item);
  state_->WriteItemRow(*s, index, element, 0, text);
}

void Engine::Put(const Item& item, quendaro::REAL number) {
  auto [s, index] = FindItem(*state_, item);
  if (s == nullptr) return;
  const int element = state_->Element(*s, item);
  // Numbers take the item's own picture here, whereas the text overload passes its text on
  // unformatted.
  state_->WriteItemRow(*s, index, element, 0, PICTURE_TEXT(number, item.picture));
}

std::string Engine::GetText(const Item& item) const {
  auto [s, index] = FindItem(*state_, item);
  if (s == nullptr) return "";
  return state_->ReadItem(*s, index, state_->Element(*s, item));
}

quendaro::REAL Engine::GetNumber(const Item& item) const {
  auto [s, index] = FindItem(*state_, item);
  if (s == nullptr) return 0;
  return NumberOfPicture(state_->ReadItem(*s, index, state_->Element(*s, item)), item.picture);
}

// ---- Help and pictures ---------------------------------------------------------------------

void Engine::SET_HELP(std::optional<std::string_view> file, std::optional<std::string_view> topic) {
  Core& core = *state_;
  if (file) {
    std::string name(*file);
    const std::size_t base = name.find_last_of("/\\:");
    // The search for a dot starts after the last separator, so one in a directory name does not
    // count: data.old/STORM becomes data.old/STORM.HLP, while STORM.TXT stays. An empty name gets
    // no ending.
    const std::size_t dot = name.find('.', base == std::string::npos ? 0 : base + 1);
    if (!name.empty() && dot == std::string::npos) name += ".HLP";
    core.help_file = name;
  }
  if (topic) {
    // Topics are cut to 8 characters and put in upper case. The default and the current topic are
    // set together; leaving out the topic changes neither.
    core.default_topic = Upper(topic->substr(0, 8));
    core.topic = core.default_topic;
  }
}

std::string Engine::HelpTopic() const { return state_->topic; }

std::string Engine::PICTURE_TEXT(quendaro::REAL value, Picture picture) {
  return PictureOfNumber(value, picture);
}

std::string Engine::PICTURE_TEXT(std::string_view text, Picture picture) {
  return PictureOfText(text, picture);
}

}  // namespace screen
