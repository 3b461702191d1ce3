#pragma once
// ENTER (class Enter): shows the opening screen until a key is pressed. Any key
// ends the wait, a function key included, and is not used further; the
// calendar's screen is the next thing drawn. When the file set is open for
// reading only, the screen says so and why (screen/read_only_notice.h).

#include "screen/engine.h"
#include "shell/fatal.h"
#include "shell/procedure.h"
#include "storage/appointment_file.h"

namespace program {

class Enter : public quendaro::Procedure {
 public:
  Enter(screen::Engine& engine, const storage::AppointmentFile& appointments,
        quendaro::FatalStop& fatal);

 private:
  void Body() override;
  screen::Engine& engine_;
  const storage::AppointmentFile& appointments_;
};

}  // namespace program
