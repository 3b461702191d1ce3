/*
 * Builds the machine, keys, engine, appointment file and procedures, each from members before it,
 * so their order in the header must hold. Run calls the main procedure and finishes the run, then
 * returns to its caller; EndRun and a restart end the process instead.
 */
#include "shell/program/program.h"

namespace program {

Program::Program(Devices devices, Endings endings, std::string directory)
    : devices_(devices),
      endings_(endings),
      machine_(devices.screen, devices.printer, devices.keyboard),
      keys_(machine_),
      module_(machine_, endings.fatal),
      engine_({devices.screen, devices.display, keys_, devices.speaker, endings.fatal,
               devices.help_files}),
      frame_(engine_),
      appointments_(devices.files, endings.fatal, devices.clock, std::move(directory)),
      get_quendaro_({engine_, appointments_, devices.clock, module_, *this}, endings.fatal),
      show_calndar_(engine_, appointments_, devices.clock, get_quendaro_, endings.fatal),
      enter_(engine_, appointments_, endings.fatal),
      quendaro_({engine_, appointments_, enter_, show_calndar_, devices.screen, devices.display},
                endings.fatal) {
  for (quendaro::Procedure* procedure :
       std::initializer_list<quendaro::Procedure*>{&quendaro_, &enter_, &show_calndar_,
                                                   &get_quendaro_}) {
    procedure->set_frame(&frame_);
  }
  // Asked when the hook runs, not now: the file is opened only once QUENDARO is called, and may be
  // closed again by then.
  endings_.run_end.AddCloseHook([this] {
    if (appointments_.IsOpen()) appointments_.Close();
  });
  // A restart takes the machine from under the program: nothing is closed.
  machine_.set_restart([this](std::uint16_t) {
    endings_.run_end.RestoreTerminal();
    endings_.exit.Exit(0);
  });
}

void Program::Run() {
  quendaro_.Call();
  endings_.run_end.Finish(devices_.screen, devices_.display);
}

// Exit comes last because it ends the process: the run must be finished and the terminal given
// back before it.
void Program::EndRun() {
  endings_.run_end.Finish(devices_.screen, devices_.display);
  endings_.run_end.RestoreTerminal();
  endings_.exit.Exit(0);
}

}  // namespace program
