#pragma once
// The inside of the screen engine, shared by the engine's operations
// (engine.cc), the field-input cycle (field_input.cc), the three editors and
// the help window. Nothing outside screen/ includes this.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screen/engine.h"

namespace screen::internal {

// A cell place on the screen (not the window), 1-based.
struct Place {
  int row = 1;
  int col = 1;
};

struct OpenScreen {
  ScreenDefinition definition;   // a copy; its items stay the caller's
  bool window = false;           // a window saved what lay under it
  Place origin;                  // the window's top-left cell (1,1 for a full screen)
  int saved_rows = 0;            // the saved area, cut to the screen
  int saved_cols = 0;
  std::vector<platform::Cell> saved;
  int owner = 0;                 // the procedure depth that opened it
  std::vector<int> fields;       // item index of field 1, 2, ...
  std::vector<const Item*> groups;  // the repeat-group items in order: group 1, 2, ...
  int current_field = 1;
  int completed_field = 0;       // 0: no field input has completed yet
  bool pending_advance = false;
  // The colour under an item, per item, per element, per cell of its area
  // (only for items that take it).
  std::map<int, std::vector<std::vector<std::uint8_t>>> under;
  // The text of a text box, per field and element: the memo as it is shown.
  std::map<std::pair<int, int>, std::string> box_text;
};

// The key an editor receives: an armed key arrives as Enter with `armed` set.
struct FieldKey {
  int code = 0;
  bool armed = false;
};

enum class EditEnd { kForward, kBackward };

// A field of the current screen as an editor works on it: its item, the element
// its group's index names and that element's place on the screen.
struct EditedField {
  OpenScreen& s;
  int index;  // of the item in the screen's definition
  const Item& item;
  int element;
  Place place;
};

class Core {
 public:
  explicit Core(Devices d) : dev(d) {}

  Devices dev;
  std::vector<OpenScreen> stack;
  int depth = 0;                       // procedures now running
  std::optional<int> colour;           // the current colour; nullopt: reset
  bool border_by_colour = false;       // SET_COLOUR gave a border colour
  std::array<std::pair<int, int>, kMaxArmedRanges> armed{};
  int armed_count = 0;
  int last_key = 0;
  bool insert = false;
  std::string help_file;               // with its extension; "" none
  std::string default_topic;           // from SET_HELP, 8 upper-case characters or ""
  std::string topic;                   // the help topic now current

  platform::CellBuffer& cells() { return dev.screen; }

  // The current screen; fatal 58 when none is open.
  OpenScreen& Current();

  // ---- Geometry of items -------------------------------------------------------
  const Item& ItemAt(const OpenScreen& s, int item) const { return s.definition.items[item]; }
  // The repeat-group item of an item, or nullptr.
  const Item* GroupOf(const OpenScreen& s, const Item& item) const;
  int Elements(const OpenScreen& s, const Item& item) const;  // 1 outside a group
  // The element the group's index names (an index outside the group counts as 1).
  int Element(const OpenScreen& s, const Item& item) const;
  Place PlaceOf(const OpenScreen& s, const Item& item, int element) const;
  static int AreaRows(const Item& item);
  static int AreaCols(const Item& item);

  // ---- Colours -------------------------------------------------------------------
  // The attribute of cell `offset` of an item's area at an element.
  int ItemAttr(const OpenScreen& s, int item, int element, int offset) const;
  // The colour a field shows while edited: its highlight, or the reverse of the
  // current colour while one is set.
  int HighlightOf(const Item& item) const;
  static int Reverse(int attribute);

  // ---- Cells (screen coordinates, cut to the screen) ------------------------------
  static bool OnScreen(int row, int col);
  void PutChar(int row, int col, std::uint8_t ch, int attr);
  void SetAttr(int row, int col, int attr);
  std::uint8_t CharAt(int row, int col) const;
  // Writes the text of a field of one row at an element, in the item's colours.
  void WriteItemRow(const OpenScreen& s, int item, int element, int row_in_area,
                    std::string_view text);
  // Recolours a field's area at an element: in `attr`, or (attr < 0) in its own colours.
  void ColourItem(const OpenScreen& s, int item, int element, int attr);
  // The characters of a field's area at an element, row by row.
  std::string ReadItem(const OpenScreen& s, int item, int element) const;

  // ---- Keys --------------------------------------------------------------------------
  // One keystroke: shows the buffer first; the end of input reads as Ctrl-Esc.
  // Sets the last key.
  int ReadKey();
  // A key for a waiting caller: F1 / Shift-F1 while a help topic is current show
  // the help window and the wait goes on.
  int ReadKeyWithHelp();
  // A key for a field editor: as ReadKeyWithHelp, and an armed key arrives as Enter.
  FieldKey ReadFieldKey();
  bool IsArmed(int code) const;
  void Tone();
  void HideCursor() { cells().cursor.shape = platform::CursorShape::kHidden; }
  void ShowEditCursor(int row, int col);

  // ---- Fields ------------------------------------------------------------------------
  // A field number of the operations (0, negatives) to 1.. ; 0 when it names none.
  int ResolveField(const OpenScreen& s, int number) const;
  // Field `field` (1..) of the current screen.
  EditedField Edited(int field);
  void ShowTextBox(const OpenScreen& s, int item, int element, int top_row);
  std::string& BoxText(OpenScreen& s, int field, int element);

  // ---- Help (help_window.cc) ------------------------------------------------------------
  void ShowHelp();
  void ShowMessageBox(std::string_view message);
  void ShowTopicWindow(const std::vector<std::string>& lines);
};

// The editors (grid_editor.cc, entry_editor.cc, text_box_editor.cc).
// `field` is the field's number on the current screen.
EditEnd EditGrid(Core& core, int field);
EditEnd EditEntry(Core& core, int field);
EditEnd EditTextBox(Core& core, int field);

// A grid field's elements, all blank: the field is passed over going forward.
bool GridHasSelectable(Core& core, int field);

}  // namespace screen::internal

namespace screen {
struct Engine::State : internal::Core {
  using Core::Core;
};
}  // namespace screen
