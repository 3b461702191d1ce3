#include "daysheet/day_sheet_screen.h"

namespace daysheet {

namespace {

constexpr int kSheetColour = 0x4E;    // yellow on red
constexpr int kHeadingColour = 0x4F;  // white on red
constexpr int kLineColour = 0x5F;     // white on magenta
constexpr int kRemarkColour = 0x1E;   // yellow on blue
constexpr int kEditColour = 0x70;     // black on light grey

// Code page 437 line characters.
constexpr char kDoubleTopLeft = '\xC9';
constexpr char kDoubleTopRight = '\xBB';
constexpr char kDoubleHorizontal = '\xCD';
constexpr char kDoubleVertical = '\xBA';
constexpr char kDoubleSingleLeft = '\xC7';
constexpr char kDoubleSingleRight = '\xB6';
constexpr char kSingleHorizontal = '\xC4';
constexpr char kSingleDown = '\xC2';
constexpr char kSingleVertical = '\xB3';

// The key legend on row 25: column, colour, text.
struct LegendPiece {
  int col;
  int colour;
  std::string_view text;
};
constexpr std::array<LegendPiece, 15> kLegend = {{
    {1, 0x2F, "F1"},
    {3, 0x1E, " help "},
    {9, 0x2F, "F5"},
    {11, 0x1E, " Remark "},
    {19, 0x2F, "F10"},
    {22, 0x1F, " "},
    {23, 0x1E, "Save Remark "},
    {35, 0x2F, "F3"},
    {37, 0x1E, " Print  "},
    {45, 0x2F, "CTRL ENT"},
    {53, 0x1F, " "},
    {54, 0x1E, "Done + Save   "},
    {68, 0x2F, "CTRL ESC"},
    {76, 0x1F, " "},
    {77, 0x1E, "Quit"},
}};

std::string Run(char ch, int count) { return std::string(static_cast<std::size_t>(count), ch); }

// Rows 1-24 of the frame: the double line around the sheet, REMARK down
// column 2, the separator on row 8 and the two column lines of the slot grid.
std::array<std::string, 24> FrameRows() {
  std::array<std::string, 24> rows;
  rows[0] = kDoubleTopLeft + Run(kDoubleHorizontal, 78) + kDoubleTopRight;
  constexpr std::string_view kRemark = "REMARK";
  for (int r = 2; r <= 7; ++r) {
    rows[r - 1] = kDoubleVertical + std::string(1, kRemark[r - 2]) + Run(' ', 77) + kDoubleVertical;
  }
  rows[7] = kDoubleSingleLeft + Run(kSingleHorizontal, 26) + kSingleDown +
            Run(kSingleHorizontal, 4) + std::string(kGridLabel) + Run(kSingleHorizontal, 6) +
            kSingleDown + Run(kSingleHorizontal, 25) + kDoubleSingleRight;
  for (int r = 9; r <= 24; ++r) {
    rows[r - 1] = kDoubleVertical + Run(' ', 26) + kSingleVertical + Run(' ', 25) +
                  kSingleVertical + Run(' ', 25) + kDoubleVertical;
  }
  return rows;
}

}  // namespace

DaySheetScreen::DaySheetScreen(quendaro::BYTE* slot, storage::AppointmentFile& appointments)
    : frame_rows_(FrameRows()) {
  using namespace screen;
  for (int r = 1; r <= 24; ++r) items_.push_back(Text(r, 1, kSheetColour, frame_rows_[r - 1]));

  items_.push_back(Text(2, 21, kHeadingColour, "APPOINTMENTS FOR "));
  weekday_ = items_.size();
  items_.push_back(DisplayField(2, 38, 9, kHeadingColour));
  items_.push_back(Text(2, 47, kHeadingColour, ", "));
  date_ = items_.size();
  items_.push_back(PictureField(2, 49, Picture::kDate, kHeadingColour));
  items_.push_back(Text(2, 60, kHeadingColour, "     "));

  for (const LegendPiece& piece : kLegend) {
    items_.push_back(Text(25, piece.col, piece.colour, piece.text));
  }

  constexpr int kSlotGroup = 1;
  items_.push_back(Repeat(16, 3, 1, 26, slot));
  time_label_ = items_.size();
  items_.push_back(DisplayField(9, 3, 7, kSheetColour, kSlotGroup));
  items_.push_back(EntryField(9, 11, Picture::kText17, kLineColour, kEditColour, "",
                              Variable(appointments.APP.APPOINTMENT.data(), storage::kSlotsPerDay),
                              kSlotGroup));
  items_.push_back(TextBox(3, 4, 5, 75, kRemarkColour, kEditColour, "COMMENTS",
                           Variable(&appointments.COMMENTS)));

  // A window over the whole screen: the calendar's screen lies under it and comes
  // back as it was when the sheet closes.
  definition_ = Window(25, 80, 1, 1, kSheetColour, kNoBorder, "APPOINT", items_);
}

}  // namespace daysheet
