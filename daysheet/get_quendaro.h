#pragma once
// GET_QUENDARO, the day sheet: one full screen for one day, with a heading
// (weekday and date), a remark of 5 lines of 75 characters and 48 half-hour
// appointment lines of 17 characters in three columns of 16.
//
// The calendar calls it with the day number of the chosen day:
//
//   daysheet::GetQuendaro get_quendaro({engine, appointments, clock, keyboard, end_run}, fatal);
//   get_quendaro.Call({day_number});
//
// On entry the sheet reads the day's record (a day without one starts blank),
// puts the cursor on the half hour nearest to the time of day and lets the user
// work the lines and the remark:
//
//   PgUp / PgDn   top / bottom slot of the column; from a top / bottom slot the next column's
//   Home / End    slot 1 / slot 48          Down on 48   slot 1
//   F3            print the screen (PRTSC_FF)
//   F5 / F10      into the remark box / take the remark and go back to the lines
//   Ctrl-Enter    save the whole day (rewrite the record found, or add one) and return
//   Ctrl-Esc      return without writing
//
// When it returns, the record buffer holds the day as last read or written by
// the sheet, APP:AM and APP:PM included (the calendar refreshes its markers
// from it), and the sheet's screens are closed. A save that fails shows the
// stop box: Enter returns unsaved, with the record buffer and the remark as
// they were read at entry; Esc ends the run (Services::end_run). A copy that
// only reads the file set says so on the separator line from the start, and
// each of its saves is refused so (the stop box shows 'ACCESS DENIED').
//
// The members are the procedure's variables; like every procedure variable
// they keep their values from one call to the next.

#include <array>

#include "daysheet/day_sheet_screen.h"
#include "daysheet/stop_box.h"
#include "keyboard/module.h"
#include "platform/devices.h"
#include "screen/engine.h"
#include "shell/fatal.h"
#include "shell/procedure.h"
#include "shell/run_end.h"
#include "shell/values.h"
#include "storage/appointment_file.h"

namespace daysheet {

struct Services {
  screen::Engine& engine;
  storage::AppointmentFile& appointments;
  platform::Clock& clock;        // TIME_NOW places the cursor
  keyboard::Module& keyboard;    // PRTSC_FF on F3
  // The stop box's Esc: ends the whole run at once with exit status 0, files
  // closed as at every end of the run.
  quendaro::RunEnder& end_run;
};

class GetQuendaro : public quendaro::Procedure {
 public:
  GetQuendaro(Services services, quendaro::FatalStop& fatal);

 private:
  void Body() override;

  void OpenSheet();    // step 1: screen, heading, labels, record, cursor
  void KeyLoop();      // step 2, until Ctrl-Esc or the save
  bool ActOnKey();     // one row of the action table; false when the sheet is done
  void Save();         // step 3

  Services services_;

  // The procedure's variables.
  quendaro::LONG SHEET_DAY = 0;   // the parameter: the day shown
  quendaro::BYTE SLOT = 0;        // current slot 1-48, the slot grid's index
  quendaro::LONG SLOT_TIME = 0;   // clock time of a label; then the time of day
  quendaro::BYTE SAVE_MODE = 0;   // 1: record found, rewrite it; 2: add one
  using DayName = quendaro::FixedString<9>;
  const std::array<DayName, 7> DAY_NAMES{DayName("   SUNDAY"), DayName("   MONDAY"),
                                         DayName("  TUESDAY"), DayName("WEDNESDAY"),
                                         DayName(" THURSDAY"), DayName("   FRIDAY"),
                                         DayName(" SATURDAY")};

  // The day as the file held it at entry, for the buffers after a failed save.
  storage::DAILY day_read_;
  quendaro::FixedString<storage::kRemarkLength> remark_read_;

  DaySheetScreen sheet_;
  StopBox stop_box_;
};

}  // namespace daysheet
