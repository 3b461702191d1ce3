#pragma once
// SHOW_CALNDAR (class ShowCalndar), the calendar: one month at a time as a
// grid of day cells, with a selection bar over the days and the key loop that
// turns months and years and opens the day sheet.
//
//   start ──> drawing ──> waiting ──(bar completes)──> acting
//                ^                                       │
//                ├── PgUp PgDn CtlPgUp CtlPgDn CtlHome ──┤
//                ├── any other completing key ───────────┤
//                │            waiting <── markers <── day sheet <── Enter
//                │            waiting <── tone <── a month beyond 1801-2099
//              returned <── Ctrl-Esc
//
//   drawing      Redraw         title column, day numbers, markers (one keyed read per day)
//   acting       Body's switch  on LAST_KEY
//   markers      RefreshMarkers the chosen day's counts, worded " APPT AM" / " APPT PM"
//
// The calendar pages from January 1801 to December 2099, the range of day
// numbers; a key that would go beyond either end sounds the warning tone and
// the month shown stays.
//
// The variables below are the procedure's own; they keep their values from one
// call to the next.

#include "calendar/calendar_screen.h"
#include "calendar/month_grid.h"
#include "platform/devices.h"
#include "screen/engine.h"
#include "shell/procedure.h"
#include "shell/values.h"
#include "storage/appointment_file.h"

namespace calendar {

class ShowCalndar : public quendaro::Procedure {
 public:
  // `get_quendaro` is the day sheet, called with one argument, the day number.
  ShowCalndar(screen::Engine& engine, storage::AppointmentFile& file, platform::Clock& clock,
               quendaro::Procedure& get_quendaro, quendaro::FatalStop& fatal);

  const CalendarScreen& calendar_screen() const { return screen_; }
  quendaro::LONG month_shown() const { return month_; }
  quendaro::LONG year_shown() const { return year_; }
  quendaro::BYTE selected_cell() const { return selected_; }

 private:
  void Body() override;
  // Today from the clock, its month shown and its cell selected.
  void GoToToday();
  // The drawing of the month shown: title, day numbers and markers.
  void Redraw();
  // The selected cell's marker lines from the counts the day sheet left.
  void RefreshMarkers();
  void ClearCell(int position);
  // Month and year after a paging key, rolled over; false (and nothing
  // changed) when they leave the calendar's range.
  bool TurnTo(quendaro::LONG month, quendaro::LONG year);

  screen::Engine& engine_;
  storage::AppointmentFile& file_;
  platform::Clock& clock_;
  quendaro::Procedure& get_quendaro_;

  quendaro::LONG today_ = 0;
  quendaro::LONG month_ = 0;
  quendaro::LONG year_ = 0;
  quendaro::FixedString<kTitleLength> title_;
  quendaro::BYTE selected_ = 0;
  quendaro::BYTE saved_selection_ = 0;
  quendaro::LONG day_before_first_ = 0;
  quendaro::LONG weekday_of_first_ = 0;
  quendaro::BYTE days_in_month_ = 0;
  quendaro::BYTE counter_ = 0;
  CalendarScreen screen_{&selected_, &counter_};
};

}  // namespace calendar
