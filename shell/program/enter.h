#pragma once
// ENTER (class Enter): shows the opening screen until a key is pressed. Any key
// ends the wait, a function key included, and is not used further; the
// calendar's screen is the next thing drawn.

#include "screen/engine.h"
#include "shell/fatal.h"
#include "shell/procedure.h"

namespace program {

class Enter : public quendaro::Procedure {
 public:
  Enter(screen::Engine& engine, quendaro::FatalStop& fatal);

 private:
  void Body() override;
  screen::Engine& engine_;
};

}  // namespace program
