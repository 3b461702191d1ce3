// The calendar's procedure over a real appointment file on the memory disk:
// the month drawn, its markers, the bar, every key of the loop.
#include "calendar/show_calndar.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "calendar/month_grid.h"
#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "screen/key_codes.h"
#include "screen/procedure_frame.h"
#include "screen/test_rig.h"

namespace calendar {
namespace {

using quendaro::LONG;
namespace key = screen::key;

// Stands in for the day sheet: notes the day it was called with and leaves
// the counts it is told to in the record buffer, as a save would.
class FakeDaySheet : public quendaro::Procedure {
 public:
  FakeDaySheet(storage::AppointmentFile& file, quendaro::FatalStop& fatal)
      : Procedure("GET_QUENDARO", {Parameter::Of(day_)}, fatal), file_(file) {}
  std::vector<LONG> days;
  quendaro::BYTE am = 0, pm = 0;
  std::function<void()> during = [] {};

 private:
  void Body() override {
    days.push_back(day_);
    during();
    file_.APP.AM = am;
    file_.APP.PM = pm;
  }
  storage::AppointmentFile& file_;
  LONG day_ = 0;
};

class CalendarTest : public ::testing::Test {
 protected:
  CalendarTest() {
    file.Create();
    EXPECT_EQ(file.ErrorCode(), 0);
    calendar.set_frame(&frame);
    day_sheet.set_frame(&frame);
  }

  void Today(int year, int month, int day) { clock.Set({year, month, day, 10, 50}); }
  void AddDay(LONG daynum, quendaro::BYTE am, quendaro::BYTE pm) {
    file.Clear();
    file.APP.DATE = daynum;
    file.APP.AM = am;
    file.APP.PM = pm;
    file.Add();
    ASSERT_EQ(file.ErrorCode(), 0);
  }
  // Runs the calendar over the keys; it leaves when they run out. The
  // screen as shown at the last wait for a key is `shown`.
  void Run(std::initializer_list<int> script) {
    keys.Push(script);
    calendar.Call();
    shown = rig.display.last_frame;
  }

  // Line 0 (day number row), 1 (morning) or 2 (afternoon) of a cell.
  std::string CellLine(int cell, int line) const {
    const int row = 2 + 4 * ((cell - 1) % 6) + line;
    const int col = 2 + 11 * ((cell - 1) / 6);
    return shown.RowText(row).substr(static_cast<std::size_t>(col - 1), 10);
  }
  // The cell that the bar recolours yellow on black; 0 when none.
  int BarCell() const {
    int found = 0;
    for (int cell = 1; cell <= kCells; ++cell) {
      const int row = 2 + 4 * ((cell - 1) % 6);
      const int col = 2 + 11 * ((cell - 1) / 6);
      if (shown.at(row, col).attr == 0x0E && shown.at(row + 2, col + 9).attr == 0x0E) {
        EXPECT_EQ(found, 0) << "two bars";
        found = cell;
      }
    }
    return found;
  }
  std::string Title() const {
    std::string title;
    for (int row = 5; row <= 18; ++row) title += static_cast<char>(shown.at(row, 80).ch);
    return title;
  }
  // The day shown in each cell, 0 for a blank cell.
  std::vector<int> DaysByCell() const {
    std::vector<int> days(kCells + 1, 0);
    for (int cell = 1; cell <= kCells; ++cell) {
      const std::string number = CellLine(cell, 0).substr(4, 2);
      days[cell] = number == "  " ? 0 : std::stoi(number);
    }
    return days;
  }

  screen::testing::Rig rig;
  screen::Engine& engine = rig.engine;
  platform::ScriptedKeys& keys = rig.keys;
  quendaro::FatalStop& fatal = rig.fatal;
  platform::FixedClock clock{{2026, 12, 21, 10, 50}};
  platform::MemoryFileServices disk;
  screen::ScreenFrame frame{engine};
  storage::AppointmentFile file{disk, fatal, clock};
  FakeDaySheet day_sheet{file, fatal};
  ShowCalndar calendar{engine, file, clock, day_sheet, fatal};
  platform::CellBuffer shown;
};

TEST_F(CalendarTest, OpensOnTodaysMonthWithTheBarOnToday) {
  Run({});
  EXPECT_EQ(Title(), "DECEMBER 2026 ");
  EXPECT_EQ(BarCell(), 10);  // Monday 21 December, week row 3
  EXPECT_EQ(CellLine(13, 0), "     1    ");  // Tuesday of the first week
  EXPECT_EQ(CellLine(1, 0), std::string(10, ' '));
  // The calendar screen is closed when the procedure returns.
  EXPECT_EQ(engine.OpenScreens(), 0);
}

TEST_F(CalendarTest, DaysFallInTheCellsOfTheirGridPositions) {
  struct Case {
    int month, year;
  } const cases[] = {{2, 2015}, {5, 2026}, {8, 2026}, {2, 2000}, {2, 1900},
                     {12, 2026}, {1, 1801}, {12, 2099}};
  for (const Case& c : cases) {
    Today(c.year, c.month, 1);
    Run({});
    const MonthLayout layout = LayOutMonth(c.month, c.year);
    std::vector<int> expected(kCells + 1, 0);
    for (int day = 1; day <= layout.days_in_month; ++day) {
      const int row = (layout.weekday_of_first + day - 1) / 7;
      const int weekday = (layout.weekday_of_first + day - 1) % 7;
      expected[6 * weekday + row + 1] = day;
    }
    EXPECT_EQ(DaysByCell(), expected) << c.month << "/" << c.year;
    // Cells outside the month are blank in all three rows.
    for (int cell = 1; cell <= kCells; ++cell) {
      if (expected[cell] != 0) continue;
      for (int line = 0; line < 3; ++line) EXPECT_EQ(CellLine(cell, line), std::string(10, ' '));
    }
  }
}

TEST_F(CalendarTest, MonthLengthsAndRowsUsed) {
  Today(2015, 2, 10);  // a February of 28 days from a Sunday: four week rows exactly
  Run({});
  EXPECT_EQ(CellLine(1, 0), "     1    ");
  EXPECT_EQ(CellLine(40, 0), "    28    ");
  for (int row = 18; row <= 24; ++row) {
    if (row == 21) continue;  // the separator
    EXPECT_EQ(shown.RowText(row).substr(1, 76).find_first_not_of(" \xBA"), std::string::npos);
  }
  Today(2000, 2, 10);
  Run({});
  EXPECT_EQ(DaysByCell()[kCellOfPosition[2 + 29]], 29);
  Today(1900, 2, 10);
  Run({});
  EXPECT_EQ(DaysByCell()[kCellOfPosition[4 + 28]], 28);
  EXPECT_EQ(DaysByCell()[kCellOfPosition[4 + 29]], 0);
}

TEST_F(CalendarTest, MarkersCountTheMorningAndAfternoonLines) {
  AddDay(quendaro::DAYNUM_OF(12, 1, 2026), 3, 0);
  AddDay(quendaro::DAYNUM_OF(12, 2, 2026), 0, 12);
  AddDay(quendaro::DAYNUM_OF(12, 3, 2026), 0, 0);
  AddDay(quendaro::DAYNUM_OF(12, 31, 2026), 24, 9);
  AddDay(quendaro::DAYNUM_OF(1, 1, 2027), 5, 5);  // not shown in December
  Run({});
  struct Case {
    int day;
    const char* morning;
    const char* afternoon;
  } const cases[] = {
      {1, " 3 AM APPT", "          "}, {2, "          ", "12 PM APPT"},
      {3, "          ", "          "}, {4, "          ", "          "},
      {31, "24 AM APPT", " 9 PM APPT"},
  };
  for (const Case& c : cases) {
    const int cell = kCellOfPosition[2 + c.day];
    EXPECT_EQ(CellLine(cell, 1), c.morning) << c.day;
    EXPECT_EQ(CellLine(cell, 2), c.afternoon) << c.day;
  }
  for (int cell : {1, 7}) EXPECT_EQ(CellLine(cell, 1), std::string(10, ' '));
}

TEST_F(CalendarTest, PagingKeysTurnMonthsAndYearsWithRollOver) {
  struct Case {
    int month, year;
    std::vector<int> keys;
    const char* title;
  } const cases[] = {
      {1, 2026, {key::kPgUp}, "DECEMBER 2025 "},
      {12, 2026, {key::kPgDn}, "JANUARY 2027  "},
      {6, 2026, {key::kPgDn, key::kPgDn}, "AUGUST 2026   "},
      {2, 2000, {key::kCtrlPgDn}, "FEBRUARY 2001 "},
      {2, 2000, {key::kCtrlPgUp}, "FEBRUARY 1999 "},
      {3, 2026, {key::kPgDn, key::kCtrlHome}, "MARCH 2026    "},
  };
  for (const Case& c : cases) {
    Today(c.year, c.month, 15);
    for (int k : c.keys) keys.Push(k);
    Run({});
    EXPECT_EQ(Title(), c.title);
    EXPECT_EQ(rig.Tones(), 0) << c.title;
  }
}

TEST_F(CalendarTest, PagingBeyondTheRangeIsRefusedWithTheTone) {
  struct Case {
    int month, year;
    int key;
    const char* title;
  } const cases[] = {
      {1, 1801, key::kPgUp, "JANUARY 1801  "},
      {6, 1801, key::kCtrlPgUp, "JUNE 1801     "},
      {12, 2099, key::kPgDn, "DECEMBER 2099 "},
      {2, 2099, key::kCtrlPgDn, "FEBRUARY 2099 "},
  };
  for (const Case& c : cases) {
    rig.speaker.beeps.clear();
    Today(c.year, c.month, 10);
    Run({c.key});
    EXPECT_EQ(Title(), c.title);
    ASSERT_EQ(rig.Tones(), 1) << c.title;
    EXPECT_EQ(rig.speaker.beeps[0].hertz, 150);
    EXPECT_EQ(rig.speaker.beeps[0].milliseconds, 160);
    EXPECT_NE(BarCell(), 0);  // the month stays, and so does the bar
  }
}

TEST_F(CalendarTest, TheBarKeepsItsCellOrFallsBackToTheFirstDay) {
  // 31 May 2026 is the Sunday of the sixth week row (cell 6); June has no day
  // there, so the bar starts on the first selectable cell: the first Sunday.
  Today(2026, 5, 31);
  Run({key::kPgDn});
  EXPECT_EQ(Title(), "JUNE 2026     ");
  EXPECT_EQ(BarCell(), 2);
  EXPECT_EQ(CellLine(2, 0), "     7    ");
  // 10 March 2026 (Tuesday, second week row: cell 14); in April the same
  // cell holds the 7th, and the bar stays on it. A letter draws the same
  // month again and the bar stays.
  Today(2026, 3, 10);
  Run({key::kPgDn, 'x'});
  EXPECT_EQ(Title(), "APRIL 2026    ");
  EXPECT_EQ(BarCell(), 14);
  EXPECT_EQ(CellLine(14, 0), "     7    ");
}

TEST_F(CalendarTest, BarMovesOverTheDaysOnly) {
  // July 2026 starts on a Wednesday: Left from the 1st passes the empty Tuesday,
  // Monday and Sunday cells and lands on Saturday the 4th.
  struct Case {
    std::vector<int> keys;
    int day;
  } const cases[] = {
      {{key::kLeft}, 4},
      {{key::kHome}, 5},             // the first Sunday
      {{key::kEnd}, 25},             // the last Saturday
      {{key::kUp}, 29},              // Wednesday column, lowest row that holds a day
      {{key::kRight, key::kDown}, 9},
      {{key::kEsc}, 1},              // no field to go back to: tone, the bar stays
  };
  for (const Case& c : cases) {
    Today(2026, 7, 1);
    for (int k : c.keys) keys.Push(k);
    Run({});
    EXPECT_EQ(DaysByCell()[BarCell()], c.day);
  }
  EXPECT_EQ(rig.Tones(), 1);
}

TEST_F(CalendarTest, EnterOpensTheDaySheetAndRefreshesTheDaysMarkers) {
  day_sheet.am = 2;
  day_sheet.pm = 1;
  Run({key::kRight, key::kEnter});
  ASSERT_EQ(day_sheet.days.size(), 1u);
  EXPECT_EQ(day_sheet.days[0], 82539);  // Tuesday 22 December 2026
  const int cell = kCellOfPosition[2 + 22];
  EXPECT_EQ(BarCell(), cell);
  EXPECT_EQ(CellLine(cell, 1), " 2 APPT AM");
  EXPECT_EQ(CellLine(cell, 2), " 1 APPT PM");
}

TEST_F(CalendarTest, TheRefreshWordingLastsUntilTheNextRedraw) {
  AddDay(82538, 2, 1);  // the record as the day sheet would have saved it
  day_sheet.am = 2;
  day_sheet.pm = 1;
  Run({key::kEnter, key::kPgDn, key::kPgUp});
  EXPECT_EQ(CellLine(10, 1), " 2 AM APPT");
  EXPECT_EQ(CellLine(10, 2), " 1 PM APPT");
}

TEST_F(CalendarTest, EnterOnAnEmptyDayLeftUnsavedKeepsBlankMarkers) {
  Run({key::kEnter});
  EXPECT_EQ(day_sheet.days, std::vector<LONG>{82538});
  EXPECT_EQ(CellLine(10, 1), std::string(10, ' '));
  EXPECT_EQ(CellLine(10, 2), std::string(10, ' '));
}

TEST_F(CalendarTest, CtrlHomeGoesBackToTodayAndItsCell) {
  Run({key::kPgDn, key::kPgDn, key::kCtrlPgUp, key::kHome, key::kCtrlHome});
  EXPECT_EQ(Title(), "DECEMBER 2026 ");
  EXPECT_EQ(BarCell(), 10);
  // Today is taken again from the clock: the date moved on while the day
  // sheet was open.
  day_sheet.during = [&] { clock.Set({2027, 2, 14, 9, 0}); };
  Run({key::kEnter, key::kCtrlHome});
  EXPECT_EQ(Title(), "FEBRUARY 2027 ");
  EXPECT_EQ(DaysByCell()[BarCell()], 14);
}

// The legend's last place, "CtlPgUp CtlPgDn", says READ ONLY COPY in a copy
// that only reads; the day sheet's return leaves it there, and the year keys
// still work.
TEST_F(CalendarTest, ACopyThatOnlyReadsSaysSoInTheLegend) {
  Run({});
  EXPECT_EQ(shown.RowText(25).substr(65, 15), "CtlPgUp CtlPgDn");
  const platform::CellBuffer writer = shown;

  storage::AppointmentFile first_copy(disk, fatal, clock);
  file.Close();
  first_copy.Open();
  file.Open();
  ASSERT_FALSE(file.WriteRefusal().ok());
  Run({key::kEnter, key::kCtrlPgUp});
  EXPECT_EQ(day_sheet.days.size(), 1u);
  EXPECT_EQ(Title(), "DECEMBER 2025 ");
  EXPECT_EQ(shown.RowText(25).substr(0, 65), writer.RowText(25).substr(0, 65));
  EXPECT_EQ(shown.RowText(25).substr(65, 15), " READ ONLY COPY");
  for (int col = 66; col <= 80; ++col) EXPECT_EQ(shown.at(25, col).attr, 0x70) << col;
  EXPECT_EQ(engine.CurrentColour(), std::nullopt);
}

}  // namespace
}  // namespace calendar
