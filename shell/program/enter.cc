#include "shell/program/enter.h"

#include "platform/files/dos_errors.h"
#include "screen/read_only_notice.h"
#include "shell/program/opening_screen.h"

namespace program {

namespace {

// The free rows between the title and the key box, inside the frame's
// columns 4-77.
constexpr int kNoticeRow = 15;
constexpr int kFirstCol = 4;
constexpr int kWidth = 74;

}  // namespace

Enter::Enter(screen::Engine& engine, const storage::AppointmentFile& appointments,
             quendaro::FatalStop& fatal)
    : Procedure("ENTER", {}, fatal), engine_(engine), appointments_(appointments) {}

void Enter::Body() {
  engine_.OPEN_SCREEN(OpeningScreen());
  if (const platform::DosError why = appointments_.WriteRefusal(); !why.ok()) {
    // Another copy holds the set (a sharing violation), or the files cannot
    // be written.
    const std::string_view notice = why.extended == platform::dos::kExtendedSharingViolation
                                        ? screen::kHeldElsewhereSentence
                                        : screen::kCannotWriteSentence;
    const int col = kFirstCol + (kWidth - static_cast<int>(notice.size()) + 1) / 2;
    screen::ShowNotice(engine_, kNoticeRow, col, notice);
  }
  engine_.WAIT_KEY();
  engine_.CLOSE_SCREEN(OpeningScreen());
}

}  // namespace program
