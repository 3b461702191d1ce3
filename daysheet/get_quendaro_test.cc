/*
 * Drives the day sheet from outside: keys are queued on rig.typed, the clock fixes the starting
 * slot, and the call then reads the keys in order until one closes the sheet. At each key read the
 * rig records the field being edited and the screen shown, so a test can look up any step by its
 * read number. Printer jobs, tones, the file's buffer and the stored record are compared
 * afterwards. Keys and clock must be set before the call, because the call itself consumes them.
 */
#include "daysheet/get_quendaro.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daysheet/day_sheet_rig.h"
#include "shell/error_codes.h"

namespace daysheet {
namespace {

using testing::kInRemarkBox;
using testing::kMonday21Dec2026;
using testing::Rig;
namespace key = screen::key;

constexpr int kF3 = key::F(3);
constexpr int kF5 = key::F(5);
constexpr int kF10 = key::F(10);
constexpr int kCtrlN = key::Ctrl('N');

// ---- Where the cursor starts --------------------------------------------------------

TEST(GetQuendaro, CursorStartsOnTheHalfHourNearestTheTimeOfDay) {
  struct Case {
    platform::LocalDateTime now;
    int slot;
  };
  // Slot n starts (n - 1) * 30 minutes after midnight. The step to the next slot comes one
  // hundredth before the quarter hour: 0:14:59.98 still gives slot 1, 0:14:59.99 gives slot 2.
  // Late in the evening the nearest half hour is the next midnight, so 23:44:59.99 wraps from 48
  // to 1.
  const Case cases[] = {
      {{2026, 12, 21, 10, 50, 0, 0}, 23},  {{2026, 12, 21, 0, 14, 59, 98}, 1},
      {{2026, 12, 21, 0, 14, 59, 99}, 2},  {{2026, 12, 21, 23, 44, 59, 98}, 48},
      {{2026, 12, 21, 23, 44, 59, 99}, 1}, {{2026, 12, 21, 23, 59, 59, 99}, 1},
      {{2026, 12, 21, 0, 0, 0, 0}, 1},     {{2026, 12, 21, 12, 15, 0, 0}, 26},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.clock.Set(c.now);
    rig.typed.Push(key::kCtrlEsc);
    rig.sheet.Call({kMonday21Dec2026});
    EXPECT_EQ(rig.keys.fields.at(0), c.slot) << c.now.hour << ":" << c.now.minute << ":"
                                              << c.now.second << "." << c.now.hundredths;
  }
}

// ---- The action table ---------------------------------------------------------------

struct Walk {
  const char* name;
  int start;               // the slot the cursor starts on
  std::vector<int> keys;   // pressed in turn
  std::vector<int> where;  // the field edited after each key (a slot, or 0: the remark box)
  // Left at 0 unless a key in the walk is refused; Up on slot 1 is the one that sounds a tone.
  int tones = 0;
};

// The slots stand in columns of 16, with tops 1, 17, 33 and feet 16, 32, 48. PgUp goes to the top
// of the cursor's column, or to the next column's top when already there: from 5 the path is 1,
// 17, 33, 1. After a jump made in the remark box, F10 lands one slot before the target: from 20,
// PgUp aims at 17 and F10 edits 16.
const Walk kWalks[] = {
    {"PgUp cycles the top slots", 5, {key::kPgUp, key::kPgUp, key::kPgUp, key::kPgUp},
     {1, 17, 33, 1}},
    {"PgUp from the middle and the foot of columns", 30, {key::kPgUp}, {17}},
    {"PgUp from slot 40", 40, {key::kPgUp}, {33}},
    {"PgUp from slot 48", 48, {key::kPgUp}, {33}},
    {"PgDn cycles the bottom slots", 5, {key::kPgDn, key::kPgDn, key::kPgDn, key::kPgDn},
     {16, 32, 48, 16}},
    {"PgDn from slots 20 and 33", 20, {key::kPgDn, key::kPgUp, key::kPgUp, key::kPgDn},
     {32, 17, 33, 48}},
    {"Home", 30, {key::kHome}, {1}},
    {"Home on slot 1", 1, {key::kHome}, {1}},
    {"End, and End again", 30, {key::kEnd, key::kEnd}, {48, 48}},
    {"Down, and Down on 48 wraps", 47, {key::kDown, key::kDown}, {48, 1}},
    {"Enter moves on", 10, {key::kEnter}, {11}},
    {"Up on slot 1 is refused", 1, {key::kUp}, {1}, 1},
    {"Ctrl-N moves on, from 48 into the remark box", 47, {kCtrlN, kCtrlN}, {48, kInRemarkBox}},
    {"F5 and F10", 10, {kF5, kF10}, {kInRemarkBox, 10}},
    {"PgUp in the remark box moves SLOT only", 20, {kF5, key::kPgUp, kF10},
     {kInRemarkBox, kInRemarkBox, 16}},
    {"End in the remark box", 20, {kF5, key::kEnd, kF10}, {kInRemarkBox, kInRemarkBox, 47}},
    {"Home and PgDn in the remark box", 20, {kF5, key::kHome, key::kPgDn, kF10},
     {kInRemarkBox, kInRemarkBox, kInRemarkBox, 15}},
    {"armed keys in the remark box stay there", 48, {kF5, key::kPgUp, kCtrlN, kF3, kF10},
     {kInRemarkBox, kInRemarkBox, kInRemarkBox, kInRemarkBox, 33}},
};

TEST(GetQuendaro, SlotJumpsOfTheActionTable) {
  for (const Walk& w : kWalks) {
    SCOPED_TRACE(w.name);
    Rig rig;
    rig.clock.Set(testing::StartOfSlot(w.start));
    for (int k : w.keys) rig.typed.Push(k);
    rig.typed.Push(key::kCtrlEsc);
    rig.sheet.Call({kMonday21Dec2026});
    // One field is recorded per key read. The closing Ctrl-Esc is a read too, and its entry shows
    // where the walk's last key led, hence one more field than keys.
    ASSERT_EQ(rig.keys.fields.size(), w.keys.size() + 1);
    EXPECT_EQ(rig.keys.fields[0], w.start);
    EXPECT_EQ(std::vector<int>(rig.keys.fields.begin() + 1, rig.keys.fields.end()), w.where);
    EXPECT_EQ(static_cast<int>(rig.speaker.beeps.size()), w.tones);
    // No walk presses F3 more than once, so a second job would mean that some other key prints.
    EXPECT_TRUE(rig.printer.jobs.size() <= 1);
  }
}

// ---- Printing --------------------------------------------------------------------------

std::string Printout(const platform::CellBuffer& cells) {
  // Builds the expected job from a recorded screen: each row ends in CR LF, then one empty line
  // and a form feed follow the last row.
  std::string out;
  for (int row = 1; row <= platform::kRows; ++row) out += cells.RowText(row) + "\r\n";
  return out + "\r\n\f";
}

TEST(GetQuendaro, F3PrintsTheScreenAsShownThenMovesOn) {
  Rig rig;
  rig.clock.Set(testing::StartOfSlot(10));
  rig.Type("Dentist");
  rig.typed.Push({kF3, key::kCtrlEsc});
  rig.sheet.Call({kMonday21Dec2026});
  ASSERT_EQ(rig.printer.jobs.size(), 1u);
  // The last recorded screen was taken at the Ctrl-Esc read, after F3 had already moved the cursor
  // on. It still matches the job, because the printout holds only characters and moving the cursor
  // changes none of them.
  EXPECT_EQ(rig.printer.jobs[0], Printout(rig.keys.screens.back()));
  const std::string& job = rig.printer.jobs[0];
  EXPECT_NE(job.find("APPOINTMENTS FOR    MONDAY, DEC 21,2026"), std::string::npos);
  // Slot 10 starts 9 * 30 = 270 minutes after midnight, so its line is labelled 4:30AM. The text
  // is padded to the 17 columns of a line before the rule.
  EXPECT_NE(job.find(" 4:30AM Dentist          \xB3"), std::string::npos);
  EXPECT_EQ(rig.keys.fields.back(), 11);
}

// Like Ctrl-N and unlike Down, F3 does not wrap from 48 to slot 1 but goes on into the remark box.
TEST(GetQuendaro, F3OnSlot48PrintsAndGoesIntoTheRemarkBox) {
  Rig rig;
  rig.Open(kMonday21Dec2026, 48, {kF3, key::kCtrlEsc});
  EXPECT_EQ(rig.printer.jobs.size(), 1u);
  EXPECT_EQ(rig.keys.fields.back(), kInRemarkBox);
}

// ---- Saving -----------------------------------------------------------------------------

TEST(GetQuendaro, ADayWithoutRecordIsAddedThenRewrittenInPlace) {
  Rig rig;
  // The file size tells adding from rewriting: the first save must make the file grow, the second
  // must leave its size as it was.
  const std::size_t empty_size = rig.DataFileSize();
  rig.Open(kMonday21Dec2026, 23, {key::kCtrlEnter});
  std::optional<storage::DAILY> stored = rig.Stored(kMonday21Dec2026);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->AM, 0);
  EXPECT_EQ(stored->PM, 0);
  for (const auto& line : stored->APPOINTMENT) EXPECT_EQ(line.str(), std::string(17, ' '));
  EXPECT_EQ(rig.file.COMMENTS.str(), std::string(375, ' '));
  const std::size_t one_record = rig.DataFileSize();
  EXPECT_GT(one_record, empty_size);

  rig.Type("Lunch with Ann");
  rig.typed.Push(key::kCtrlEnter);
  // Slot 25 is 12:00 noon. It is stored at index 24, since the array counts from 0, and it is the
  // first line counted in PM.
  rig.clock.Set(testing::StartOfSlot(25));
  rig.sheet.Call({kMonday21Dec2026});
  EXPECT_EQ(rig.DataFileSize(), one_record);
  stored = rig.Stored(kMonday21Dec2026);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->APPOINTMENT[24].str(), "Lunch with Ann   ");
  EXPECT_EQ(stored->AM, 0);
  EXPECT_EQ(stored->PM, 1);
}

TEST(GetQuendaro, SavedCountersCountTheFilledMorningAndAfternoonLines) {
  struct Case {
    const char* name;
    int start;
    std::vector<std::string> lines;  // typed into start, start + 1, ... with Enter between
    int am, pm;
  };
  // Slots 1-24 count in AM and 25-48 in PM, so a start on 24 puts one line on each side of noon.
  // Typed blanks leave a line that counts as empty: with 17 blanks in slot 24 and "x" in slot 25
  // the counters are 0 and 1.
  const Case cases[] = {
      {"slots 24 and 25", 24, {"Coffee", "Lunch"}, 1, 1},
      {"none", 10, {}, 0, 0},
      {"a line of blanks does not count", 24, {"                 ", "x"}, 0, 1},
      {"all 48", 1, std::vector<std::string>(48, "busy"), 24, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.clock.Set(testing::StartOfSlot(c.start));
    for (const std::string& line : c.lines) {
      rig.Type(line);
      // Enter moves to the next slot for the next line. In the case of all 48 the last Enter wraps
      // to slot 1, and the save has to work from there as well.
      rig.typed.Push(key::kEnter);
    }
    rig.typed.Push(key::kCtrlEnter);
    rig.sheet.Call({kMonday21Dec2026});
    // The buffer holds the day as written; the file agrees.
    EXPECT_EQ(rig.file.APP.AM, c.am);
    EXPECT_EQ(rig.file.APP.PM, c.pm);
    const std::optional<storage::DAILY> stored = rig.Stored(kMonday21Dec2026);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->AM, c.am);
    EXPECT_EQ(stored->PM, c.pm);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      // The line typed i-th went into slot start + i, which is index start - 1 + i: "Lunch" in
      // slot 25 is found at 24 - 1 + 1 = 24.
      EXPECT_EQ(stored->APPOINTMENT[c.start - 1 + i].str(), quendaro::Fit(c.lines[i], 17));
    }
  }
}

TEST(GetQuendaro, TheRemarkIsSavedWithOrWithoutF10) {
  // With F10 the cursor is back on a slot when Ctrl-Enter is read; without it the remark box is
  // still being edited, and its text must reach the file all the same.
  for (const bool with_f10 : {true, false}) {
    Rig rig;
    rig.clock.Set(testing::StartOfSlot(3));
    rig.typed.Push(kF5);
    rig.Type("Bring the tickets");
    if (with_f10) rig.typed.Push(kF10);
    rig.typed.Push(key::kCtrlEnter);
    rig.sheet.Call({kMonday21Dec2026});
    ASSERT_TRUE(rig.Stored(kMonday21Dec2026));
    EXPECT_EQ(rig.file.COMMENTS.str(), quendaro::Fit("Bring the tickets", 375)) << with_f10;
  }
}

TEST(GetQuendaro, CtrlEscWritesNothingAndKeepsTheCountersReadAtEntry) {
  Rig rig;
  rig.Type("one");
  rig.typed.Push(key::kEnter);
  rig.Type("two");
  rig.typed.Push(key::kCtrlEnter);
  // The key list is empty because the keys queued above are enough. Two lines in slots 1 and 2 are
  // saved, which gives the counters 2 and 0 checked below.
  rig.Open(kMonday21Dec2026, 1, {});
  const auto before = rig.disk.Snapshot();

  rig.Type("three");
  rig.typed.Push(key::kEnter);
  rig.Type("four");
  rig.typed.Push(key::kCtrlEsc);
  // Slot 30 lies in the afternoon, so if the discarded lines were counted, PM would be 2 instead
  // of 0.
  rig.Open(kMonday21Dec2026, 30, {});
  EXPECT_EQ(rig.disk.Snapshot(), before);
  EXPECT_EQ(rig.file.APP.AM, 2);
  EXPECT_EQ(rig.file.APP.PM, 0);

  // And a day never saved stays absent.
  rig.Type("five");
  rig.typed.Push(key::kCtrlEsc);
  // Days are plain numbers, so adding 1 gives the following day, for which nothing has been saved
  // here.
  rig.Open(kMonday21Dec2026 + 1, 30, {});
  EXPECT_FALSE(rig.Stored(kMonday21Dec2026 + 1));
}

TEST(GetQuendaro, TheSheetShowsTheStoredDayAndASecondCallKeepsTheDay) {
  Rig rig;
  rig.clock.Set(testing::StartOfSlot(40));
  rig.Type("Concert");
  rig.typed.Push({kF5});
  rig.Type("Row 7");
  rig.typed.Push(key::kCtrlEnter);
  rig.sheet.Call({kMonday21Dec2026});

  // Called without an argument, the parameter keeps the day of the first call.
  rig.typed.Push(key::kCtrlEsc);
  rig.sheet.Call({});
  const platform::CellBuffer& shown = rig.keys.screens.back();
  // RowText counts from 0 and screen columns from 1, so index 37 is column 38. The same shift
  // explains the - 1 after SlotCol below.
  EXPECT_EQ(shown.RowText(2).substr(37, 22), "   MONDAY, DEC 21,2026");
  EXPECT_EQ(shown.RowText(testing::SlotRow(40)).substr(testing::SlotCol(40) - 1, 17),
            "Concert          ");
  EXPECT_EQ(shown.RowText(3).substr(3, 75), quendaro::Fit("Row 7", 75));
}

// ---- The stop box -------------------------------------------------------------------------

struct Failure {
  const char* name;
  std::function<void(Rig&)> before_save;  // breaks the save while the sheet is open
  // Whether the day is on file before the sheet opens. It decides which way the save goes: without
  // a record the day is added, with one it is rewritten.
  bool record_found;
  const char* message;  // row 13 as the box shows it
};

// In the first case the sheet finds no record when it opens, the hook then adds one for the same
// date, and the sheet's own add meets a duplicate key. In the second the record was found, but the
// file is closed by the time it has to be rewritten.
const Failure kFailures[] = {
    {"the date gained a record meanwhile",
     [](Rig& rig) {
       rig.file.APP.DATE = kMonday21Dec2026;
       rig.file.Add();
     },
     false, "'CREATES DUPLICATE KEY'"},
    {"the file was closed meanwhile", [](Rig& rig) { rig.file.Close(); }, true,
     "'RECORD NOT AVAILABLE'"},
};

TEST(GetQuendaro, AFailedSaveShowsTheStopBoxAndEnterReturnsUnsaved) {
  for (const Failure& f : kFailures) {
    SCOPED_TRACE(f.name);
    Rig rig;
    if (f.record_found) rig.Open(kMonday21Dec2026, 1, {key::kCtrlEnter});
    // The opening that creates the record has left a read of its own in these lists. Clearing them
    // makes the read numbers below the same for both cases.
    rig.keys.screens.clear();
    rig.keys.fields.clear();
    // The hook runs at the first key read, when the sheet has already looked up the day. Breaking
    // the file any earlier would change what the sheet finds instead of how its save ends.
    rig.keys.on_read = [&](int read) {
      if (read == 0) f.before_save(rig);
    };
    rig.Type("Gone");
    rig.typed.Push({key::kCtrlEnter, 'x', key::F(2), key::kEnter});
    rig.Open(kMonday21Dec2026, 12, {});

    // Reads: 0-4 the line, 5 the stop box's first key, 6 after the tone, 7 Enter.
    ASSERT_EQ(rig.keys.screens.size(), 8u);
    const platform::CellBuffer& box = rig.keys.screens[5];
    EXPECT_EQ(box.RowText(10).substr(15, 51), "\xC9" + std::string(48, '\xCD') + "\xBB ");
    EXPECT_EQ(box.RowText(11).substr(15, 51),
              "\xBA" + std::string(15, ' ') + "Program Stop  1.01" + std::string(15, ' ') + "\xBA" +
                  " ");
    const std::string message(f.message);
    // An odd blank goes to the left: the duplicate key message has 23 characters with its quotes,
    // so (46 - 23 + 1) / 2 = 12 blanks stand before it and 11 after.
    const std::size_t lead = (46 - message.size() + 1) / 2;
    EXPECT_EQ(box.RowText(13).substr(15, 50),
              "\xBA " + std::string(lead, ' ') + message +
                  std::string(46 - lead - message.size(), ' ') + " \xBA");
    EXPECT_EQ(box.RowText(15).substr(15, 50),
              "\xBA  Press Esc to quit program, Enter to continue  \xBA");
    EXPECT_EQ(box.RowText(16).substr(15, 50), "\xC8" + std::string(48, '\xCD') + "\xBC");
    for (int r = 10; r <= 16; ++r) {
      for (int c = 16; c <= 65; ++c) ASSERT_EQ(box.at(r, c).attr, 0x4F) << r << "," << c;
    }
    // The shadow is set off by one row and one column from the box. Its two stretches meet at row
    // 17, column 66, which both loops check.
    for (int r = 11; r <= 17; ++r) EXPECT_EQ(box.at(r, 66), (platform::Cell{' ', 0x07}));
    for (int c = 17; c <= 66; ++c) EXPECT_EQ(box.at(17, c), (platform::Cell{' ', 0x07}));
    // Read 4 is the Ctrl-Enter that starts the save, so its screen is the sheet just before the
    // box covers it.
    EXPECT_EQ(box.at(10, 66), rig.keys.screens[4].at(10, 66));  // beside the shadow: untouched
    EXPECT_EQ(box.at(17, 16), rig.keys.screens[4].at(17, 16));

    EXPECT_EQ(rig.speaker.beeps.size(), 2u);  // 'x' and the key without a meaning here
    EXPECT_EQ(rig.runs_ended, 0);
    // Neither the file nor the buffer holds the edited day: the buffer is back
    // as the sheet read it, so that the calendar's markers count what is on file.
    EXPECT_EQ(rig.file.APP.DATE, kMonday21Dec2026);
    // Index 11 is slot 12, where "Gone" was typed.
    EXPECT_EQ(rig.file.APP.APPOINTMENT[11].str(), std::string(17, ' '));
    EXPECT_EQ(rig.file.APP.AM, 0);
    const std::optional<storage::DAILY> stored = rig.Stored(kMonday21Dec2026);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->APPOINTMENT[11].str(), std::string(17, ' '));
  }
}

TEST(GetQuendaro, EscInTheStopBoxRestoresTheSheetAndEndsTheRun) {
  for (const int quit : {key::kEsc, key::kCtrlEsc, key::Ctrl('Q')}) {
    Rig rig;
    rig.keys.on_read = [&](int read) {
      if (read == 0) kFailures[0].before_save(rig);
    };
    rig.typed.Push({key::kCtrlEnter, quit});
    rig.clock.Set(testing::StartOfSlot(2));
    // The rig reports the end of the run by throwing, so Call does not return and the final screen
    // is taken from screen_at_end.
    EXPECT_THROW(rig.sheet.Call({kMonday21Dec2026}), testing::RunEnded);
    EXPECT_EQ(rig.runs_ended, 1);
    // Under the box the sheet is back as it was when Ctrl-Enter was read.
    const platform::CellBuffer& before = rig.keys.screens[0];
    // Rows 10-16 lie under the box and row 17 under the lower shadow, so these rows span
    // everything that had to be restored.
    for (int r = 10; r <= 17; ++r) {
      EXPECT_EQ(rig.screen_at_end.RowText(r), before.RowText(r)) << r;
    }
  }
}

// A second copy: the file set is held by the first, so this one only reads.
// The separator says so from the start; Ctrl-Enter shows the refusal in the
// stop box without writing, and Enter goes back with the day as on file.
TEST(GetQuendaro, ACopyThatOnlyReadsSaysSoAndEachSaveIsRefusedWithoutWriting) {
  Rig rig;
  rig.Type("Dentist");
  rig.Open(kMonday21Dec2026, 3, {key::kCtrlEnter});
  // A copy, not a reference: the list of screens is cleared further down, while this one is still
  // needed for comparison.
  const platform::CellBuffer writer = rig.keys.screens.front();
  EXPECT_EQ(writer.RowText(8).substr(32, 15), " 48 HALF HOURS ");

  storage::AppointmentFile first_copy(rig.disk, rig.fatal, rig.clock);
  // The order decides who may write: rig.file lets go, first_copy opens and holds the files, and
  // rig.file, opening second, is left with reading. DOS error 5 is access denied, and 32 is a
  // sharing violation.
  rig.file.Close();
  first_copy.Open();
  rig.file.Open();
  ASSERT_EQ(rig.file.WriteRefusal(), (platform::DosError{5, 32}));
  // Taken after both copies are open, so that any difference found later can come only from the
  // sheet and its refused save.
  const auto before = rig.disk.Snapshot();

  rig.keys.screens.clear();
  rig.Type("Lunch");
  rig.typed.Push({key::kCtrlEnter, key::kEnter});
  rig.Open(kMonday21Dec2026, 12, {});
  ASSERT_EQ(rig.keys.screens.size(), 7u);  // 5 keys on the line, then the box's Enter
  // Reads 0-4 are the letters of "Lunch", 5 is Ctrl-Enter and 6 is the Enter in the box. The
  // notice must therefore show at read 0, before anything is saved.
  const platform::CellBuffer& sheet = rig.keys.screens[0];
  EXPECT_EQ(sheet.RowText(8).substr(32, 15), " READ ONLY COPY");
  // Column 34 holds the first letter of the notice, shown in reverse video; column 32 is the last
  // one before the replaced stretch.
  EXPECT_EQ(sheet.at(8, 34).attr, 0x70);
  EXPECT_EQ(sheet.at(8, 32).attr, writer.at(8, 32).attr) << "the line beside it stays";
  EXPECT_EQ(sheet.RowText(testing::SlotRow(3)).substr(testing::SlotCol(3) - 1, 17),
            "Dentist          ");
  EXPECT_EQ(rig.keys.screens[6].RowText(13).substr(17, 46),
            quendaro::CENTRED("'ACCESS DENIED'", 46));
  EXPECT_EQ(rig.runs_ended, 0);
  EXPECT_EQ(rig.disk.Snapshot(), before);
  EXPECT_EQ(rig.file.ErrorCode(), 5);
  EXPECT_EQ(rig.file.APP.APPOINTMENT[2].str(), "Dentist          ");
  EXPECT_EQ(rig.file.APP.APPOINTMENT[11].str(), std::string(17, ' '));
  // Slot 12 is a morning line too, so a count of 1 shows that "Lunch" was dropped and only
  // "Dentist" remains.
  EXPECT_EQ(rig.file.APP.AM, 1);
}

}  // namespace
}  // namespace daysheet
