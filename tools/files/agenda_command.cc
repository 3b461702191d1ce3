// agenda: the days from a date for a number of days, as a person reads them
// (a heading per day, a line per span, the remark below) or one line per
// event for scripts.
#include "platform/locale_date.h"
#include "shell/values.h"
#include "tools/files/day_command_parts.h"
#include "tools/files/set/text_code.h"

namespace tools {

namespace {

// "Thursday 12/24/26 · THURSDAY, DEC 24,2026": the locale's weekday and
// date, then the day as the day sheet heads it.
std::string Heading(std::int32_t date) {
  const std::string locale_form =
      platform::LocaleDateText("%A %x", quendaro::YEAR_OF(date), quendaro::MONTH_OF(date),
                               quendaro::DAY_OF(date), quendaro::Weekday(date));
  return locale_form + " \u00b7 " + CalendarDate(date);
}

std::string DayForPeople(const MarkedDay& marked, const Colours& colours) {
  const Day& day = marked.day;
  std::string text = colours.Paint(kHeadingColour, Heading(day.date)) + "\n";
  for (const Span& span : SpansOf(LinesOf(day))) {
    text += "  " + colours.Paint(kTimeColour, SpanTimes(span)) + "  " +
            colours.Paint(kLineColour, Cp437ToUtf8(span.text)) + "\n";
  }
  const std::vector<std::string> rows = RemarkRows(day.remark);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    text += std::string(i == 0 ? "  Remark: " : "          ") +
            colours.Paint(kRemarkColour, rows[i]) + "\n";
  }
  return text;
}

std::string DayForScripts(const MarkedDay& marked, const EventFormat& format) {
  const Day& day = marked.day;
  std::string text;
  for (const Span& span : SpansOf(LinesOf(day))) text += format.Line(LineEvent(day.date, span));
  if (!RemarkRows(day.remark).empty()) text += format.Line(RemarkEvent(day));
  return text;
}

}  // namespace

int RunAgenda(platform::FileServices& files, platform::Clock& clock, const Options& options,
              const Printing& printing, Results* results, std::string* err) {
  const std::int32_t today = Today(clock);
  DayRange range;
  if (!DayRangeOf(options, today, today, today, &range, err)) return kExitError;
  const std::unique_ptr<EventFormat> format = EventFormatOf(options, err);
  if (!options.event_format.empty() && !format) return kExitError;
  DayQuery query;
  query.range = range;
  query.mark = FilledLines;
  query.path = printing.path;
  const Colours colours{printing.colour};
  bool any = false;
  const int status = ReadAndReport(
      files, options, query,
      [&](const MarkedDay& day) {
        results->Add(format ? DayForScripts(day, *format) : DayForPeople(day, colours));
        any = true;
      },
      [&any] { any = false; }, results, err);
  if (status != kExitOk) return status;
  if (!any && !format) {
    results->Add(range.days() == 1 ? "Nothing on " + Heading(range.first) + "\n"
                                   : "Nothing from " + IsoDate(range.first) + " to " +
                                         IsoDate(range.last) + "\n");
  }
  return kExitOk;
}

}  // namespace tools
