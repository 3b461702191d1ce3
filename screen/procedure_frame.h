#pragma once
// The screen engine's adapter for procedures: hand it to Procedure::set_frame
// and every screen a procedure opens is closed, most recent first, when the
// procedure returns (also when it is left by an exception).

#include <string_view>

#include "screen/engine.h"
#include "shell/procedure.h"

namespace screen {

class ScreenFrame : public quendaro::ProcedureFrame {
 public:
  explicit ScreenFrame(Engine& engine) : engine_(engine) {}
  void Enter(std::string_view) override { engine_.EnterProcedure(); }
  void Leave(std::string_view) noexcept override { engine_.LeaveProcedure(); }

 private:
  Engine& engine_;
};

}  // namespace screen
