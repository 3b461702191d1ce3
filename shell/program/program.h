#pragma once
// The program module: the only global data (the appointment file, with its
// record buffer, remark and key), the keyboard services module KEYBOARD.BIN,
// the screen engine, and the four procedures, each a long-lived object whose
// members are its static variables:
//
//   QUENDARO ──> ENTER
//            └─> SHOW_CALNDAR ──> GET_QUENDARO ──> PRTSC_FF (KEYBOARD.BIN)
//
// The keys the user types go through the machine's keyboard buffer, which the
// engine reads, so that the module's services act on the keys to come.
//
// Run is the run of the program: QUENDARO, then the end of the run, which
// closes every open file and leaves the cursor at row 25, column 1. A fresh
// Program is the program as it starts: every procedure variable at its
// declared value. The other ways out are the fatal stop, the day sheet's stop
// box (Esc: the end of the run, then exit status 0) and the machine restart of
// BOOT_WARM / BOOT_COLD (at once, closing nothing).

#include <string>

#include "calendar/show_calndar.h"
#include "daysheet/get_quendaro.h"
#include "keyboard/buffered_keys.h"
#include "keyboard/machine.h"
#include "keyboard/module.h"
#include "platform/cell_buffer.h"
#include "platform/devices.h"
#include "platform/files/file_services.h"
#include "platform/help_file.h"
#include "platform/program_exit.h"
#include "screen/engine.h"
#include "screen/procedure_frame.h"
#include "shell/fatal.h"
#include "shell/program/enter.h"
#include "shell/program/main_procedure.h"
#include "shell/run_end.h"
#include "storage/appointment_file.h"

namespace program {

struct Devices {
  platform::CellBuffer& screen;
  platform::Display& display;
  platform::KeySource& keyboard;  // the keys as typed
  platform::Speaker& speaker;
  platform::Clock& clock;
  platform::Printer& printer;
  platform::FileServices& files;
  platform::HelpFiles& help_files;
};

// How the run may end besides QUENDARO's return.
struct Endings {
  quendaro::FatalStop& fatal;
  quendaro::RunEnd& run_end;  // Program adds the hook that closes the appointment file
  platform::ProgramExit& exit;
};

class Program : private quendaro::RunEnder {
 public:
  // The file set is named in `directory` (the current directory when empty).
  Program(Devices devices, Endings endings, std::string directory = "");
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // QUENDARO, then the end of the run. The terminal is the caller's to give back.
  void Run();

  // The global data: the appointment file with its buffers.
  storage::AppointmentFile& appointments() { return appointments_; }

 private:
  // The stop box's Esc: the end of the run, then exit status 0.
  [[noreturn]] void EndRun() override;

  Devices devices_;
  Endings endings_;
  keyboard::Machine machine_;
  keyboard::BufferedKeys keys_;
  keyboard::Module module_;
  screen::Engine engine_;
  screen::ScreenFrame frame_;
  storage::AppointmentFile appointments_;
  daysheet::GetQuendaro get_quendaro_;
  calendar::ShowCalndar show_calndar_;
  Enter enter_;
  Quendaro quendaro_;
};

}  // namespace program
