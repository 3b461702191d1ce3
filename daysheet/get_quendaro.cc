#include "daysheet/get_quendaro.h"

#include "screen/key_codes.h"
#include "screen/read_only_notice.h"
#include "shell/version.h"

namespace daysheet {

namespace {

namespace key = screen::key;

constexpr int kSlots = storage::kSlotsPerDay;  // 48
constexpr int kFirstAfternoonSlot = 25;
constexpr int kLineField = DaySheetScreen::kLineField;
constexpr int kRemarkField = DaySheetScreen::kRemarkField;
constexpr int kJustLeft = 0;  // the field that the last FIELD_INPUT completed
constexpr quendaro::BYTE kFound = 1;
constexpr quendaro::BYTE kNotFound = 2;
static_assert(screen::kReadOnlyLabel.size() == kGridLabel.size());

// PgUp, PgDn and End: the first row whose key is the one pressed and whose
// range holds SLOT gives the slot the cursor goes to. The grid shows three
// columns of 16 slots (1-16, 17-32, 33-48); PgUp goes to the top of the
// column, or from a top to the next column's top, PgDn likewise to the
// bottoms, End to slot 48. The last row of each key takes every value of
// SLOT.
//
// A jump either re-selects the field just left, so that the next edit starts
// there on slot `to`, or leaves SLOT one below `to`: an edit that ended on a
// slot of the grid other than 48 goes on to the slot above SLOT when no field
// is selected.
struct SlotJump {
  int key;
  int lowest, highest;  // the values of SLOT the row applies to
  int to;
  bool reselect;
};

constexpr SlotJump kSlotJumps[] = {
    {key::kPgUp, 48, 48, 33, true},   // 48 -> 33
    {key::kPgUp, 1, 1, 17, true},     // a top to the next column's top: 1 -> 17
    {key::kPgUp, 17, 17, 33, true},   // 17 -> 33
    {key::kPgUp, 33, 33, 1, true},    // 33 -> 1
    {key::kPgUp, 0, 16, 1, false},    // any other slot to its column's top: 2-16 -> 1
    {key::kPgUp, 0, 32, 17, false},   // 18-32 -> 17
    {key::kPgUp, 0, 255, 33, false},  // 34-47 -> 33
    {key::kPgDn, 48, 48, 16, true},   // 48 -> 16
    {key::kPgDn, 0, 15, 16, false},   // any other slot to its column's bottom: 1-15 -> 16
    {key::kPgDn, 0, 31, 32, false},   // and a bottom to the next one's: 16-31 -> 32
    {key::kPgDn, 0, 255, 48, false},  // 32-47 -> 48
    {key::kEnd, 48, 48, 48, true},    // 48 stays
    {key::kEnd, 0, 255, 48, false},   // 1-47 -> 48
};

}  // namespace

GetQuendaro::GetQuendaro(Services services, quendaro::FatalStop& fatal)
    : Procedure("GET_QUENDARO", {Parameter::Of(SHEET_DAY)}, fatal),
      services_(std::move(services)),
      sheet_(&SLOT, services_.appointments),
      stop_box_(quendaro::kProgramVersion) {}

void GetQuendaro::Body() {
  screen::ProcedureScreens screens(services_.engine);
  OpenSheet();
  KeyLoop();
}

// Step 1, on entry.
void GetQuendaro::OpenSheet() {
  screen::Engine& engine = services_.engine;
  storage::AppointmentFile& file = services_.appointments;

  engine.OPEN_SCREEN(sheet_.definition());
  if (!file.WriteRefusal().ok()) {
    screen::ShowNotice(engine, kGridLabelRow, kGridLabelCol, screen::kReadOnlyLabel);
  }
  engine.Put(sheet_.date(), SHEET_DAY);
  // A day number below 0 never comes from the calendar; its weekday is kept in 0-6.
  const int weekday = (quendaro::Mod(SHEET_DAY, 7) + 7) % 7;
  engine.Put(sheet_.weekday(), DAY_NAMES[static_cast<std::size_t>(weekday)]);

  SLOT_TIME = 1;
  for (SLOT = 1; SLOT <= kSlots; ++SLOT) {
    engine.Put(sheet_.time_label(),
               screen::Engine::PICTURE_TEXT(SLOT_TIME, screen::Picture::kTime));
    SLOT_TIME += quendaro::kHalfHour;
  }

  file.COMMENTS = "";
  file.Clear();
  file.APP.DATE = SHEET_DAY;
  file.Get();
  SAVE_MODE = quendaro::IsTrue(file.Error()) ? kNotFound : kFound;
  day_read_ = file.APP;
  remark_read_ = file.COMMENTS;

  for (SLOT = 1; SLOT <= kSlots; ++SLOT) engine.DISPLAY_FIELDS(kLineField);
  engine.DISPLAY_FIELDS(kRemarkField);

  // The slot whose start is nearest to the time of day; from 23:44:59.99 on
  // this is 49, which the slot grid takes as slot 1.
  SLOT_TIME = quendaro::TIME_NOW(services_.clock);
  SLOT = quendaro::ToByte(
      quendaro::ROUND_TO(quendaro::Divide(SLOT_TIME, quendaro::kHalfHour), 1) + 1);
}

// Step 2: the key loop.
//
//   editing --Ctrl-Esc--> returned
//   editing --Ctrl-Enter--> saving --ok--> returned
//                                  --error--> stop box --Enter--> returned
//                                                      --Esc--> the run ends
//   editing --any other key--> editing
void GetQuendaro::KeyLoop() {
  screen::Engine& engine = services_.engine;
  for (;;) {
    engine.ARM_KEY();
    for (const int armed : {key::kCtrlEnter, key::kCtrlEsc, key::F(3), key::Ctrl('N'), key::F(10),
                            key::F(5), key::kHome, key::kEnd, key::kPgDn, key::kPgUp}) {
      engine.ARM_KEY(armed);
    }
    engine.FIELD_INPUT();
    if (!ActOnKey()) return;
  }
}

// The action table, first matching row: the slot jumps (kSlotJumps), then
// the other keys. "Re-select" makes the field just left the next one edited.
bool GetQuendaro::ActOnKey() {
  screen::Engine& engine = services_.engine;
  const auto reselect = [&](quendaro::BYTE slot) {
    engine.SELECT_FIELD(kJustLeft);
    SLOT = slot;
  };
  const int pressed = engine.LAST_KEY();
  for (const SlotJump& jump : kSlotJumps) {
    if (jump.key != pressed || SLOT < jump.lowest || SLOT > jump.highest) continue;
    if (jump.reselect) {
      reselect(static_cast<quendaro::BYTE>(jump.to));
    } else {
      SLOT = static_cast<quendaro::BYTE>(jump.to - 1);
    }
    return true;
  }
  switch (pressed) {
    case key::kHome:
      reselect(0);
      return true;
    case key::F(3):
      services_.keyboard.Call(keyboard::Service::kPrtscFf);
      return true;
    case key::F(5):
      engine.SELECT_FIELD(kRemarkField);
      return true;
    case key::F(10):
      engine.UPDATE_FIELDS(kRemarkField);
      engine.SELECT_FIELD(kLineField);
      return true;
    case key::kDown:
      if (SLOT == 48) reselect(1);
      return true;
    case key::kCtrlEsc:
      return false;
    case key::kCtrlEnter:
      Save();
      return false;
    default:
      return true;
  }
}

// Step 3: the whole day goes back to the file, with its counters.
void GetQuendaro::Save() {
  screen::Engine& engine = services_.engine;
  storage::AppointmentFile& file = services_.appointments;

  file.APP.PM = 0;
  file.APP.AM = 0;
  engine.UPDATE_FIELDS(kRemarkField);
  for (SLOT = 1; SLOT <= kSlots; ++SLOT) {
    engine.UPDATE_FIELDS(kLineField);
    if (quendaro::IsTrue(file.APP.APPOINTMENT[SLOT - 1].str())) {
      if (SLOT < kFirstAfternoonSlot) ++file.APP.AM;
      else ++file.APP.PM;
    }
  }
  if (SAVE_MODE == kFound) file.Put();
  else if (SAVE_MODE == kNotFound) file.Add();

  const std::string error = file.Error();
  if (!quendaro::IsTrue(error)) return;
  if (stop_box_.Show(engine, error) == StopBox::Choice::kQuit) services_.end_run.EndRun();
  // The day was not written: the calendar's markers must show it as the file
  // holds it, not as it was typed.
  file.APP = day_read_;
  file.COMMENTS = remark_read_;
}

}  // namespace daysheet
