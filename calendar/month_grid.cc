#include "calendar/month_grid.h"

namespace calendar {

using quendaro::LONG;

MonthLayout LayOutMonth(LONG month, LONG year) {
  MonthLayout layout;
  layout.day_before_first = quendaro::DAYNUM_OF(month, 1, year) - 1;
  // The last day is the day before the 1st of the next month; DAYNUM_OF rolls
  // month 13 over to January of the next year. December 2099 has no next
  // month among the day numbers: its last day is the last day number.
  const LONG next_first = quendaro::DAYNUM_OF(month + 1, 1, year);
  const LONG last_day = next_first != 0 ? next_first - 1 : quendaro::kLastDaynum;
  layout.days_in_month = static_cast<quendaro::BYTE>(quendaro::DAY_OF(last_day));
  layout.weekday_of_first = quendaro::Mod(layout.day_before_first + 1, 7);
  return layout;
}

quendaro::BYTE CellOfDay(LONG daynum) {
  const LONG day = quendaro::DAY_OF(daynum);
  const LONG position = quendaro::Mod(daynum - day + 1, 7) + day;
  return kCellOfPosition[static_cast<std::size_t>(position)];
}

std::string MonthTitle(LONG month, LONG year) {
  const std::string name = quendaro::TRIM_RIGHT(kMonthNames[static_cast<std::size_t>(month)]);
  return quendaro::Fit(name + " " + quendaro::NumberText(year), kTitleLength);
}

std::string MarkerText(int count, std::string_view words) {
  const std::string line = quendaro::Fit(quendaro::NumberText(count) + std::string(words),
                                         kMarkerWidth);
  return quendaro::CENTRED(line, kMarkerWidth);
}

bool MonthInRange(LONG month, LONG year) {
  const LONG index = year * 12 + (month - 1);
  return index >= 1801 * 12 && index <= 2099 * 12 + 11;
}

}  // namespace calendar
