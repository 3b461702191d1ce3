#pragma once
// The day-sheet screen: all 25 rows, cleared yellow on red (0x4E).
//
//   row 1      ╔═══════════════════════════ ... ═══════════════════════════╗
//   row 2      ║R  APPOINTMENTS FOR    MONDAY, DEC 21,2026 (columns 21-64,    ║
//              ║   white on red)                                            ║
//   rows 3-7   ║E remark box, 5 x 75, columns 4-78, yellow on blue          ║
//   row 8      ╟─── ... ───┬──── 48 HALF HOURS ──────┬─── ... ───╢   (┬ at 28 and 54)
//   rows 9-24  ║ 12:00AM <line of 17>│ 8:00AM <line of 17>│ 4:00PM <line of 17>║
//   row 25     F1 help F5 Remark F10 Save Remark F3 Print  CTRL ENT Done + Save   CTRL ESC Quit
//
// The 48 slots are one repeat group of 16 rows by 3 columns (rows 1 apart,
// columns 26 apart) indexed by the procedure's SLOT: slot k is in column
// (k - 1) div 16, row 9 + (k - 1) mod 16. Each holds its time label (a
// display field, columns 3-9 of its column) and its appointment line, an
// entry field of 17 characters (columns 11-27) on APP:APPOINTMENT[k], white on
// magenta. The fields: 1 the appointment line, 2 the remark box on COMMENTS.
// Both are black on light grey while edited; the screen's help topic is
// "APPOINT", the remark box's own "COMMENTS".

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen_definition.h"
#include "shell/values.h"
#include "storage/appointment_file.h"

namespace daysheet {

// What row 8 shows between the two stretches of its line (columns 33-47).
inline constexpr std::string_view kGridLabel = " 48 HALF HOURS ";
inline constexpr int kGridLabelRow = 8;
inline constexpr int kGridLabelCol = 33;

class DaySheetScreen {
 public:
  static constexpr int kLineField = 1;    // the appointment line of slot SLOT
  static constexpr int kRemarkField = 2;  // the remark box

  // `slot` is the slot grid's index; it and the file must outlive the screen.
  DaySheetScreen(quendaro::BYTE* slot, storage::AppointmentFile& appointments);
  DaySheetScreen(const DaySheetScreen&) = delete;
  DaySheetScreen& operator=(const DaySheetScreen&) = delete;

  const screen::ScreenDefinition& definition() const { return definition_; }
  const screen::Item& weekday() const { return items_[weekday_]; }
  const screen::Item& date() const { return items_[date_]; }
  // Element SLOT of the time labels.
  const screen::Item& time_label() const { return items_[time_label_]; }

 private:
  std::array<std::string, 24> frame_rows_;  // rows 1-24 in 0x4E, under everything else
  std::vector<screen::Item> items_;
  std::size_t weekday_ = 0;
  std::size_t date_ = 0;
  std::size_t time_label_ = 0;
  screen::ScreenDefinition definition_;
};

}  // namespace daysheet
