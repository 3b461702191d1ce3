#pragma once
// QUENDARO (class Quendaro), the main procedure that start-up calls: it blanks
// the screen, names the help file, makes the appointment file usable, shows
// the opening screen (ENTER), runs the calendar (SHOW_CALNDAR) and, when the
// calendar is left, blanks the screen again; its return ends the program.
//
// Making the file usable, on the code the open leaves:
//   0    nothing to do
//   46   "REBUILDING KEY FILES" on row 25 in black on light grey while the key
//        file is rebuilt from the data file, then row 25 blanked
//   2    (after the open, or after the rebuild) an empty file set is created
//   any other code goes on; the calendar's first lookup reports it
// A data file whose memo file is missing is settled by the open itself, which
// never gives the data file up for lost.

#include "platform/cell_buffer.h"
#include "platform/devices.h"
#include "screen/engine.h"
#include "shell/fatal.h"
#include "shell/procedure.h"
#include "storage/appointment_file.h"

namespace program {

class Quendaro : public quendaro::Procedure {
 public:
  struct Parts {
    screen::Engine& engine;
    storage::AppointmentFile& appointments;
    quendaro::Procedure& enter;         // ENTER
    quendaro::Procedure& show_calndar;  // SHOW_CALNDAR
    // The status line must be seen during the rebuild, which waits for no key.
    platform::CellBuffer& screen;
    platform::Display& display;
  };

  Quendaro(Parts parts, quendaro::FatalStop& fatal);

 private:
  void Body() override;
  Parts parts_;
};

}  // namespace program
