// QUENDARO's start-up order over the memory disk: create on a first run, the
// key rebuild with its status line, a set that cannot be opened reported
// before anything is shown, the blank end.
#include "shell/program/main_procedure.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "screen/procedure_frame.h"
#include "screen/test_rig.h"

namespace program {
namespace {

// Stands in for ENTER or SHOW_CALNDAR: notes its call and what it found.
class Recorded : public quendaro::Procedure {
 public:
  Recorded(std::string name, std::vector<std::string>& calls, quendaro::FatalStop& fatal)
      : Procedure(name, {}, fatal), calls_(calls) {}
  std::function<void()> body = [] {};

 private:
  void Body() override {
    calls_.push_back(name());
    body();
  }
  std::vector<std::string>& calls_;
};

class QuendaroTest : public ::testing::Test {
 protected:
  QuendaroTest() {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) cells.at(r, c) = {'#', 0x4E};  // what the shell left
    main.set_frame(&frame);
  }

  // A file set holding one record, written by an earlier run.
  void EarlierRun() {
    storage::AppointmentFile earlier(disk, fatal, clock);
    earlier.Create();
    earlier.Clear();
    earlier.APP.DATE = 82538;
    earlier.APP.APPOINTMENT[20] = "DENTIST";
    earlier.APP.AM = 1;
    earlier.Add();
    ASSERT_EQ(earlier.ErrorCode(), 0);
  }
  std::size_t Size(const char* name) { return disk.Contents(disk.FullPath(name)).size(); }
  bool BlankIn(const platform::CellBuffer& screen, int row, std::uint8_t attr) const {
    for (int c = 1; c <= 80; ++c) {
      if (!(screen.at(row, c) == platform::Cell{' ', attr})) return false;
    }
    return true;
  }

  screen::testing::Rig rig;
  platform::CellBuffer& cells = rig.cells;
  platform::RecordingDisplay& display = rig.display;
  screen::Engine& engine = rig.engine;
  quendaro::FatalStop& fatal = rig.fatal;
  platform::FixedClock clock{{2026, 12, 21, 10, 50}};
  platform::MemoryFileServices disk;
  screen::ScreenFrame frame{engine};
  storage::AppointmentFile appointments{disk, fatal, clock};
  std::vector<std::string> calls;
  Recorded enter{"ENTER", calls, fatal};
  Recorded calendar{"SHOW_CALNDAR", calls, fatal};
  Quendaro main{{engine, appointments, enter, calendar, cells, display}, fatal};
};

TEST_F(QuendaroTest, FirstRunCreatesTheEmptyFileSetThenOpeningScreenThenCalendar) {
  enter.body = [&] {
    EXPECT_TRUE(appointments.IsOpen());
    EXPECT_FALSE(engine.CurrentColour().has_value());  // screens in their own colours
    for (int r = 1; r <= 25; ++r) EXPECT_TRUE(BlankIn(cells, r, 0x07)) << r;
  };
  main.Call();
  EXPECT_EQ(calls, (std::vector<std::string>{"ENTER", "SHOW_CALNDAR"}));
  EXPECT_EQ(Size("QUENDARO.DAT"), 265u);
  EXPECT_EQ(Size("QUENDARO.K01"), 1024u);
  EXPECT_EQ(Size("QUENDARO.MEM"), 6u);
  EXPECT_EQ(display.frames, 0);  // no status line: nothing was rebuilt
}

TEST_F(QuendaroTest, MissingKeyFileIsRebuiltUnderTheStatusLine) {
  EarlierRun();
  ASSERT_EQ(disk.Delete(disk.FullPath("QUENDARO.K01")).code, 0);
  enter.body = [&] { EXPECT_TRUE(BlankIn(cells, 25, 0x07)); };
  main.Call();

  ASSERT_EQ(display.frames, 1);  // shown before the rebuild began
  const platform::CellBuffer& status = display.last_frame;
  EXPECT_EQ(status.RowText(25),
            std::string(30, ' ') + "REBUILDING KEY FILES" + std::string(30, ' '));
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(status.at(25, c).attr, 0x70) << c;
  EXPECT_TRUE(BlankIn(status, 1, 0x07));

  EXPECT_EQ(calls, (std::vector<std::string>{"ENTER", "SHOW_CALNDAR"}));
  EXPECT_EQ(Size("QUENDARO.K01"), 1024u);
  EXPECT_EQ(Size("QUENDARO.DAT"), 265u + 827u);  // the day is kept
  appointments.APP.DATE = 82538;
  appointments.Get();
  EXPECT_EQ(appointments.ErrorCode(), 0);
  EXPECT_EQ(appointments.APP.APPOINTMENT[20].str(), "DENTIST          ");
}

// A set that is still not open after the open, the rebuild and the create is
// reported at once, before the opening screen, naming the file or, when the
// set could not be made, its directory; nothing is written.
TEST_F(QuendaroTest, ASetThatCannotBeOpenedIsReportedBeforeTheOpeningScreen) {
  EarlierRun();
  std::vector<std::uint8_t> key = disk.Contents(disk.FullPath("QUENDARO.K01"));
  key[31] = 9;  // another entry length: "INVALID KEY FILE" at open
  disk.SetContents(disk.FullPath("QUENDARO.K01"), key);
  const auto data = disk.Contents(disk.FullPath("QUENDARO.DAT"));
  try {
    main.Call();
    ADD_FAILURE() << "the program went on";
  } catch (const quendaro::FatalStopped& stopped) {
    EXPECT_EQ(stopped.error.context, disk.FullPath("QUENDARO.K01"));
    EXPECT_EQ(stopped.error.code, 38);
  }
  EXPECT_TRUE(calls.empty()) << "nothing shown";
  EXPECT_EQ(disk.Contents(disk.FullPath("QUENDARO.DAT")), data);
  EXPECT_EQ(disk.Contents(disk.FullPath("QUENDARO.K01")), key);
}

TEST_F(QuendaroTest, LeavingTheCalendarLeavesABlankLightGreyScreen) {
  calendar.body = [&] {
    // Whatever the calendar left on the screen, and in whatever colour.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) cells.at(r, c) = {'X', 0x1E};
  };
  main.Call();
  for (int r = 1; r <= 25; ++r) EXPECT_TRUE(BlankIn(cells, r, 0x07)) << r;
}

}  // namespace
}  // namespace program
