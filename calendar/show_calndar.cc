#include "calendar/show_calndar.h"

#include <array>
#include <string>
#include <string_view>

#include "calendar/month_grid.h"
#include "screen/key_codes.h"
#include "screen/read_only_notice.h"

namespace calendar {

using quendaro::LONG;
namespace key = screen::key;

namespace {

// Where the legend shows "CtlPgUp CtlPgDn".
constexpr int kLegendRow = 25;
constexpr int kReadOnlyLabelCol = 66;

// A marker's texts for each count (a count is one byte), each made the first
// time it is shown: a month's redraw shows the same few again and again.
class Markers {
 public:
  explicit Markers(std::string_view words) : words_(words) {}
  const std::string& Of(quendaro::BYTE count) {
    std::string& text = texts_[count];
    if (text.empty()) text = MarkerText(count, words_);
    return text;
  }

 private:
  std::string_view words_;
  std::array<std::string, 256> texts_;
};

Markers& MorningMarkers() {
  static Markers markers(" AM APPT");
  return markers;
}

Markers& AfternoonMarkers() {
  static Markers markers(" PM APPT");
  return markers;
}

}  // namespace

ShowCalndar::ShowCalndar(screen::Engine& engine, storage::AppointmentFile& file,
                         platform::Clock& clock, quendaro::Procedure& get_quendaro,
                         quendaro::FatalStop& fatal)
    : Procedure("SHOW_CALNDAR", {}, fatal),
      engine_(engine),
      file_(file),
      clock_(clock),
      get_quendaro_(get_quendaro) {}

void ShowCalndar::Body() {
  GoToToday();
  engine_.OPEN_SCREEN(screen_.definition());
  // A copy that only reads says so in the legend's last place: the year keys
  // are still there, and their help.
  if (!file_.WriteRefusal().ok()) {
    screen::ShowNotice(engine_, kLegendRow, kReadOnlyLabelCol, screen::kReadOnlyLabel);
  }
  Redraw();

  for (;;) {
    engine_.ARM_KEY();
    engine_.ARM_KEY(key::kCtrlEsc);
    engine_.ARM_KEY(key::kCtrlHome);
    engine_.FIELD_INPUT();

    bool turned = true;
    switch (engine_.LAST_KEY()) {
      case key::kCtrlEsc:
        return;
      case key::kEnter: {
        const LONG day = quendaro::ToLong(engine_.GetNumber(screen_.day_number()));
        const LONG chosen = quendaro::DAYNUM_OF(month_, day, year_);
        get_quendaro_.Call({chosen});
        RefreshMarkers();
        continue;
      }
      case key::kPgDn:
        turned = TurnTo(month_ + 1, year_);
        break;
      case key::kPgUp:
        turned = TurnTo(month_ - 1, year_);
        break;
      case key::kCtrlPgDn:
        turned = TurnTo(month_, year_ + 1);
        break;
      case key::kCtrlPgUp:
        turned = TurnTo(month_, year_ - 1);
        break;
      case key::kCtrlHome:
        GoToToday();
        break;
      default:  // any other completing key draws the same month again
        break;
    }
    if (!turned) {
      engine_.Tone();
      continue;
    }
    Redraw();
  }
}

void ShowCalndar::GoToToday() {
  today_ = quendaro::DAYNUM_TODAY(clock_);
  month_ = quendaro::MONTH_OF(today_);
  year_ = quendaro::YEAR_OF(today_);
  selected_ = CellOfDay(today_);
}

bool ShowCalndar::TurnTo(LONG month, LONG year) {
  if (month < 1) {
    year -= 1;
    month = 12;
  }
  if (month > 12) {
    year += 1;
    month = 1;
  }
  if (!MonthInRange(month, year)) return false;
  month_ = month;
  year_ = year;
  return true;
}

void ShowCalndar::ClearCell(int position) {
  selected_ = kCellOfPosition[static_cast<std::size_t>(position)];
  engine_.Put(screen_.morning_marker(), "");
  engine_.Put(screen_.day_number(), "");
  engine_.Put(screen_.afternoon_marker(), "");
}

void ShowCalndar::Redraw() {
  // The selected cell is the day cells' index while the month is drawn.
  saved_selection_ = selected_;

  title_ = MonthTitle(month_, year_);
  for (counter_ = 1; counter_ <= kTitleLength; ++counter_) {
    engine_.Put(screen_.title_letter(), quendaro::SLICE(title_.str(), counter_, 1));
  }

  const MonthLayout layout = LayOutMonth(month_, year_);
  day_before_first_ = layout.day_before_first;
  days_in_month_ = layout.days_in_month;
  weekday_of_first_ = layout.weekday_of_first;

  for (int position = 1; position <= weekday_of_first_; ++position) ClearCell(position);
  // No month reaches past position 37; the cell of position 42 is never written.
  for (int position = days_in_month_ + weekday_of_first_ + 1; position <= kCells - 1; ++position) {
    ClearCell(position);
  }

  for (int day = 1; day <= days_in_month_; ++day) {
    selected_ = kCellOfPosition[static_cast<std::size_t>(day + weekday_of_first_)];
    engine_.Put(screen_.day_number(), static_cast<quendaro::REAL>(day));
    file_.APP.DATE = day_before_first_ + day;
    engine_.Put(screen_.afternoon_marker(), "");
    engine_.Put(screen_.morning_marker(), "");
    file_.Get();
    if (!file_.Error().empty()) continue;  // no record (or no readable one): no markers
    if (file_.APP.PM != 0) {
      engine_.Put(screen_.afternoon_marker(), AfternoonMarkers().Of(file_.APP.PM));
    }
    if (file_.APP.AM != 0) {
      engine_.Put(screen_.morning_marker(), MorningMarkers().Of(file_.APP.AM));
    }
  }

  selected_ = saved_selection_;
}

void ShowCalndar::RefreshMarkers() {
  engine_.Put(screen_.afternoon_marker(), "");
  engine_.Put(screen_.morning_marker(), "");
  if (file_.APP.AM != 0) {
    engine_.Put(screen_.morning_marker(), MarkerText(file_.APP.AM, " APPT AM"));
  }
  if (file_.APP.PM != 0) {
    engine_.Put(screen_.afternoon_marker(), MarkerText(file_.APP.PM, " APPT PM"));
  }
}

}  // namespace calendar
