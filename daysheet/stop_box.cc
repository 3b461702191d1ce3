/*
 * Shows a failed save in a framed window with a shadow and turns the user's key into a choice to
 * quit or go on. The constructor prepares the texts, the items made from them and the three
 * windows; Show opens the windows, fills in the error text, waits for a key with a meaning and
 * closes the windows again.
 */
#include "daysheet/stop_box.h"

#include "screen/key_codes.h"
#include "shell/values.h"

namespace daysheet {

namespace {

constexpr int kRow = 10;
constexpr int kCol = 16;
constexpr int kRows = 7;
constexpr int kCols = 50;
constexpr int kBoxColour = 0x4F;     // white on red
constexpr int kShadowColour = 0x07;  // blanks on black
// The message lines are centred in the 46 columns from the box's column 3.
constexpr int kTextCol = 3;
constexpr int kTextWidth = 46;
constexpr std::string_view kPrompt = "Press Esc to quit program, Enter to continue";

// The column (within `width` columns from `first`) where a centred text starts.
int CentredCol(int first, int width, std::string_view text) {
  // The + 1 puts an odd blank on the left. The 18 characters of "Program Stop  1.01" in 50 columns
  // start at 1 + 33 / 2 = 17.
  return first + (width - static_cast<int>(text.size()) + 1) / 2;
}

}  // namespace

StopBox::StopBox(std::string_view version) : title_("Program Stop  " + std::string(version)) {
  using namespace screen;
  const std::string line(kCols - 2, '\xCD');
  frame_rows_ = {"\xC9" + line + "\xBB", "\xBA" + std::string(kCols - 2, ' ') + "\xBA",
                 "\xC8" + line + "\xBC"};
  box_items_ = {
      Text(1, 1, kBoxColour, frame_rows_[0]),
      Text(2, 1, kBoxColour, frame_rows_[1]),
      Text(3, 1, kBoxColour, frame_rows_[1]),
      Text(4, 1, kBoxColour, frame_rows_[1]),
      Text(5, 1, kBoxColour, frame_rows_[1]),
      Text(6, 1, kBoxColour, frame_rows_[1]),
      Text(7, 1, kBoxColour, frame_rows_[2]),
      Text(2, CentredCol(1, kCols, title_), kBoxColour, title_),
      DisplayField(4, kTextCol, kTextWidth, kBoxColour),
      Text(6, CentredCol(kTextCol, kTextWidth, kPrompt), kBoxColour, kPrompt),
  };
  box_ = Window(kRows, kCols, kRow, kCol, kBoxColour, kNoBorder, "", box_items_);
  // This stretch covers rows 11-17 of column 66, the next one columns 17-66 of row 17, so they
  // overlap at the corner.
  shadow_right_ = Window(kRows, 1, kRow + 1, kCol + kCols, kShadowColour, kNoBorder, "", no_items_);
  shadow_below_ = Window(1, kCols, kRow + kRows, kCol + 1, kShadowColour, kNoBorder, "", no_items_);
}

StopBox::Choice StopBox::Show(screen::Engine& engine, std::string_view error_text) {
  namespace key = screen::key;
  engine.OPEN_SCREEN(shadow_right_);
  engine.OPEN_SCREEN(shadow_below_);
  engine.OPEN_SCREEN(box_);
  std::string quoted = "'" + std::string(error_text) + "'";
  // The cut comes after quoting, so a long text loses its closing quote: 60 characters become the
  // opening quote and 45 of them.
  if (quoted.size() > kTextWidth) quoted.resize(kTextWidth);
  // Item 8 is the display field on box row 4; an item inserted before it in box_items_ changes
  // this index.
  engine.Put(box_items_[8], quendaro::CENTRED(quoted, kTextWidth));

  Choice choice;
  for (;;) {
    // F1 is no help here: like every key without a meaning in the box, it
    // sounds the tone.
    engine.WaitKeyWithoutHelp();
    const int k = engine.LAST_KEY();
    if (k == key::kEsc || k == key::kCtrlEsc || k == key::Ctrl('Q')) {
      choice = Choice::kQuit;
      break;
    }
    if (k == key::kEnter || k == key::kCtrlEnter) {
      choice = Choice::kContinue;
      break;
    }
    engine.Tone();
  }
  // Closed in the reverse order of opening, because the two shadows share a corner cell and the
  // later one lies on top there.
  engine.CLOSE_SCREEN(box_);
  engine.CLOSE_SCREEN(shadow_below_);
  engine.CLOSE_SCREEN(shadow_right_);
  return choice;
}

}  // namespace daysheet
