#include "daysheet/stop_box.h"

#include <gtest/gtest.h>

#include <string>

#include "daysheet/day_sheet_rig.h"
#include "shell/version.h"

namespace daysheet {
namespace {

namespace key = screen::key;

// The message row as the box shows it, for error texts short and too long.
TEST(StopBox, MessageIsQuotedCutTo46AndCentred) {
  struct Case {
    std::string error;
    std::string shown;  // columns 18-63 of row 13
  };
  const std::string long_text(60, 'E');
  const Case cases[] = {
      {"RECORD NOT AVAILABLE",
       std::string(12, ' ') + "'RECORD NOT AVAILABLE'" + std::string(12, ' ')},
      {"X", std::string(22, ' ') + "'X'" + std::string(21, ' ')},
      {long_text, "'" + long_text.substr(0, 45)},
      {"", std::string(22, ' ') + "''" + std::string(22, ' ')},
  };
  for (const Case& c : cases) {
    testing::Rig rig;
    StopBox box(quendaro::kProgramVersion);
    rig.typed.Push(key::kEnter);
    EXPECT_EQ(box.Show(rig.engine, c.error), StopBox::Choice::kContinue);
    EXPECT_EQ(rig.keys.screens.at(0).RowText(13).substr(17, 46), c.shown) << c.error;
    EXPECT_EQ(rig.engine.OpenScreens(), 0);
  }
}

TEST(StopBox, F1AndShiftF1SoundTheToneInsteadOfShowingHelp) {
  testing::Rig rig;
  rig.help_files.files["QUENDARO.HLP"] = "";  // no help would be found either
  rig.engine.SET_HELP("QUENDARO", "APPOINT");  // the day sheet's topic is current
  StopBox box(quendaro::kProgramVersion);
  rig.typed.Push({key::F(1), key::ShiftF(1), key::kEnter});
  EXPECT_EQ(box.Show(rig.engine, "ACCESS DENIED"), StopBox::Choice::kContinue);
  EXPECT_EQ(rig.speaker.beeps.size(), 2u);
  ASSERT_EQ(rig.keys.screens.size(), 3u);  // each key read in the box itself
  for (const platform::CellBuffer& shown : rig.keys.screens) {
    EXPECT_EQ(shown.RowText(13).substr(17, 46), quendaro::CENTRED("'ACCESS DENIED'", 46));
  }
}

}  // namespace
}  // namespace daysheet
