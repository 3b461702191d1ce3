#include "shell/program/enter.h"

#include "shell/program/opening_screen.h"

namespace program {

Enter::Enter(screen::Engine& engine, quendaro::FatalStop& fatal)
    : Procedure("ENTER", {}, fatal), engine_(engine) {}

void Enter::Body() {
  engine_.OPEN_SCREEN(OpeningScreen());
  engine_.WAIT_KEY();
  engine_.CLOSE_SCREEN(OpeningScreen());
}

}  // namespace program
