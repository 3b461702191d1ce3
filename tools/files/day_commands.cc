// What agenda, search and remind share: the results, the range of days they take,
// and the reading of the days into a visitor that prints.
#include "tools/files/day_commands.h"

#include "shell/values.h"
#include "tools/files/date_words.h"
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

bool DayRangeOf(const Options& options, std::int32_t today, std::int32_t default_first,
                std::int32_t default_last, DayRange* range, std::string* err) {
  auto date_of = [&](const std::string& text, DateSpan* span) {
    const std::optional<DateSpan> read = ReadDate(text, today);
    if (!read) {
      *err += "quendaro-files: " + NoDateText(text) + "\n";
      return false;
    }
    *span = *read;
    return true;
  };
  range->first = default_first;
  range->last = default_last;
  DateSpan from, to;
  if (!options.from.empty()) {
    if (!date_of(options.from, &from)) return false;
    range->first = from.first;
  }
  if (!options.to.empty()) {
    if (!date_of(options.to, &to)) return false;
    range->last = to.last;
  }
  if (options.to.empty() && options.days == 0 && default_last == default_first) {
    // The days asked for: one, or a month's.
    range->last = options.from.empty() ? range->first : from.last;
  }
  if (options.days != 0) {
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
  class Printer : public DayVisitor {
   public:
    Printer(const std::function<void(const MarkedDay&)>& show, const std::function<void()>& forget,
            Results* results)
        : show_(show), forget_(forget), results_(results) {}
    void Visit(const MarkedDay& day) override { show_(day); }
    bool Forget() override {
      forget_();
      return results_->Forget();
    }

   private:
    const std::function<void(const MarkedDay&)>& show_;
    const std::function<void()>& forget_;
    Results* results_;
  } printer(show, forget, results);
  bool busy = false;
  const std::string error = ReadDays(files, options.directory, query, printer, &busy);
  if (!error.empty()) {
    *err += "quendaro-files: " + error + "\n";
    return busy ? kExitHeld : kExitError;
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
