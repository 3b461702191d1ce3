// What agenda, search and remind share: the results, the dates they take,
// and the reading of the days into a visitor that prints.
#include "tools/files/day_commands.h"

#include "shell/values.h"
#include "tools/files/day_command_parts.h"

namespace tools {

namespace {

// Results kept before they are passed on.
constexpr std::size_t kPiece = std::size_t{1} << 20;

}  // namespace

void Results::Add(const std::string& text) {
  text_ += text;
  // Checked after the append, so a piece can be longer than kPiece; without `pass_on_` the text
  // just grows.
  if (pass_on_ && text_.size() >= kPiece) {
    pass_on_(text_);
    text_.clear();
    passed_on_ = true;
  }
}

void Results::Finish() {
  if (pass_on_ && !text_.empty()) {
    pass_on_(text_);
    text_.clear();
    // Keeps empty() false although the text has been cleared.
    passed_on_ = true;
  }
}

// The kept text goes in either case; false means that a part was passed on already and cannot be
// taken back.
bool Results::Forget() {
  text_.clear();
  return !passed_on_;
}

std::int32_t DateOfText(const std::string& text, std::int32_t today) {
  if (text == "today") return today;
  // The calendar's two ends have no neighbour, so tomorrow on the last day gives 0, the value for
  // no date.
  if (text == "tomorrow") return today < quendaro::kLastDaynum ? today + 1 : 0;
  if (text == "yesterday") return today > quendaro::kFirstDaynum ? today - 1 : 0;
  int year = 0, month = 0, day = 0;
  char rest = 0;
  // The %c catches a last character that is no digit: 2026-12-2x reads four values instead of
  // three. The length test refuses 2026-1-2, which the scan alone would take.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3 || year < 1801 ||
      year > 2099) {
    return 0;
  }
  const std::int32_t date = quendaro::DAYNUM_OF(month, day, year);
  // DAYNUM_OF rolls 2026-02-30 over into March: only a date as written counts.
  if (date == 0 || quendaro::DAY_OF(date) != day || quendaro::MONTH_OF(date) != month) return 0;
  return date;
}

// `range` gets the defaults first and the options then override them, so it may be changed even
// when the result is false.
bool DayRangeOf(const Options& options, std::int32_t today, std::int32_t default_first,
                std::int32_t default_last, DayRange* range, std::string* err) {
  auto date_of = [&](const std::string& text, std::int32_t* date) {
    *date = DateOfText(text, today);
    if (*date == 0) {
      *err += "quendaro-files: '" + text +
              "' is no date from 1801-01-01 to 2099-12-31 (YYYY-MM-DD, today, tomorrow, "
              "yesterday)\n";
    }
    return *date != 0;
  };
  range->first = default_first;
  range->last = default_last;
  if (!options.from.empty() && !date_of(options.from, &range->first)) return false;
  if (!options.to.empty() && !date_of(options.to, &range->last)) return false;
  // With a default of 24 December alone and --from 2026-12-25, the last day would otherwise stay
  // on the 24th and the range run backwards.
  if (options.to.empty() && options.days == 0 && default_last == default_first) {
    range->last = range->first;  // one day, the one asked for
  }
  if (options.days != 0) {
    // Computed in 64 bits, so a large --days does not overflow the day number before the cut at
    // the calendar's end: five days from 2099-12-31 give that one day.
    range->last = std::min<std::int64_t>(std::int64_t{range->first} + options.days - 1,
                                         quendaro::kLastDaynum);
  }
  if (range->last < range->first) {
    *err += "quendaro-files: --to " + IsoDate(range->last) + " lies before the first day " +
            IsoDate(range->first) + "\n";
    return false;
  }
  return true;
}

std::int32_t Today(platform::Clock& clock) { return quendaro::DAYNUM_TODAY(clock); }

int ReadAndReport(platform::FileServices& files, const Options& options, const DayQuery& query,
                  const std::function<void(const MarkedDay&)>& show,
                  const std::function<void()>& forget, Results* results, std::string* err) {
  // Adapts the two functions to the DayVisitor that ReadDays takes. It holds mere references to
  // them, which is enough as it lives no longer than this call.
  class Printer : public DayVisitor {
   public:
    Printer(const std::function<void(const MarkedDay&)>& show, const std::function<void()>& forget,
            Results* results)
        : show_(show), forget_(forget), results_(results) {}
    void Visit(const MarkedDay& day) override { show_(day); }
    bool Forget() override {
      // The caller's own state is dropped first; the answer then tells ReadDays whether the output
      // could be taken back whole.
      forget_();
      return results_->Forget();
    }

   private:
    const std::function<void(const MarkedDay&)>& show_;
    const std::function<void()>& forget_;
    Results* results_;
  } printer(show, forget, results);
  const std::string error = ReadDays(files, options.directory, query, printer);
  if (!error.empty()) {
    *err += "quendaro-files: " + error + "\n";
    return kExitError;
  }
  return kExitOk;
}

std::unique_ptr<EventFormat> EventFormatOf(const Options& options, std::string* err) {
  if (options.event_format.empty()) return nullptr;
  std::string error;
  std::unique_ptr<EventFormat> format = EventFormat::Make(options.event_format, &error);
  if (!format) *err += "quendaro-files: " + error + "\n";
  return format;
}

Event RemarkEvent(const Day& day) {
  Event event;
  event.date = day.date;
  event.remark = true;
  for (const std::string& row : RemarkRows(day.remark)) {
    // The newline goes between rows, and only once the text holds something.
    event.text += (event.text.empty() ? "" : "\n") + row;
  }
  return event;
}

Event LineEvent(std::int32_t date, const Span& span) {
  Event event;
  event.date = date;
  event.span = span;
  return event;
}

}  // namespace tools
