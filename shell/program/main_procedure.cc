#include "shell/program/main_procedure.h"

#include "shell/values.h"

namespace program {
namespace {

constexpr int kLightGrey = 7;
constexpr int kBlack = 0;
constexpr int kFileNotFound = 2;
constexpr int kKeyFileMustBeRebuilt = 46;
constexpr int kStatusRow = 25;

}  // namespace

Quendaro::Quendaro(Parts parts, quendaro::FatalStop& fatal)
    : Procedure("QUENDARO", {}, fatal), parts_(parts) {}

void Quendaro::Body() {
  screen::Engine& engine = parts_.engine;
  storage::AppointmentFile& appointments = parts_.appointments;

  engine.SET_COLOUR(kLightGrey, kBlack);
  engine.BLANK_AREA();
  engine.SET_HELP("QUENDARO");

  appointments.Close();  // not open yet: only leaves 37, which the open replaces
  appointments.Open();
  if (appointments.ErrorCode() == kKeyFileMustBeRebuilt) {
    engine.SET_COLOUR(kBlack, kLightGrey);
    engine.SHOW_TEXT(kStatusRow, 1, quendaro::CENTRED("REBUILDING KEY FILES", platform::kCols));
    parts_.display.Present(parts_.screen);
    appointments.BuildKey();
    engine.SET_COLOUR(kLightGrey, kBlack);
    engine.BLANK_AREA(kStatusRow, 1, 1, platform::kCols);
  }
  if (appointments.ErrorCode() == kFileNotFound) appointments.Create();
  // A set that is still not open (it could not be made, or a file of it
  // fails the open's checks) is reported now, before anything is shown: the
  // calendar's first look up would only report it later.
  appointments.StopUnlessOpen();

  engine.SET_COLOUR();  // every screen in its own colours from here
  parts_.enter.Call();
  parts_.show_calndar.Call();

  engine.SET_COLOUR(kLightGrey, kBlack);
  engine.BLANK_AREA();
}

}  // namespace program
