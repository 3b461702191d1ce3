// search: every line (span) and remark that holds a text, over all the days
// or those of --from and --to, in date order.
#include "shell/values.h"
#include "tools/files/day_command_parts.h"
#include "tools/files/set/text_code.h"
#include "tools/files/text_match.h"

namespace tools {

namespace {

// One result as one line of output. The span's text is converted from code page 437 here, while a
// remark's text goes out as the event holds it.
std::string Found(const Event& event) {
  if (event.remark) {
    std::string rows = event.text;
    // Each line break becomes " / ", so "a\nb" is shown as "a / b". The search resumes at the
    // replacement, which holds no line break, so the loop ends.
    for (std::size_t at = rows.find('\n'); at != std::string::npos; at = rows.find('\n', at)) {
      rows.replace(at, 1, " / ");
    }
    return IsoDate(event.date) + "  remark       " + rows + "\n";
  }
  return IsoDate(event.date) + "  " + SpanTimes(event.span) + "  " + Cp437ToUtf8(event.span.text) +
         "\n";
}

}  // namespace

int RunSearch(platform::FileServices& files, platform::Clock& clock, const Options& options,
              const Printing& printing, Results* results, std::string* err) {
  std::string error;
  const std::unique_ptr<TextMatch> match = TextMatch::Make(options.pattern, options.regex, &error);
  if (!match) {
    *err += "quendaro-files: " + error + "\n";
    return kExitError;
  }
  DayRange range;
  if (!DayRangeOf(options, Today(clock), quendaro::kFirstDaynum, quendaro::kLastDaynum, &range,
                  err)) {
    return kExitError;
  }
  const std::unique_ptr<EventFormat> format = EventFormatOf(options, err);
  if (!options.event_format.empty() && !format) return kExitError;
  DayQuery query;
  query.range = range;
  query.path = printing.path;
  query.mark = [&match](const DayLines& lines) { return match->InLines(lines); };
  query.mark_in_threads = true;  // TextMatch and RE2 only read what they were made of
  const auto remark_holds = [&match](std::string_view remark) {
    const std::size_t end = remark.find_last_not_of(' ');
    return end != std::string_view::npos && match->In(remark.substr(0, end + 1));
  };
  query.remark_test = remark_holds;
  bool any = false;
  const auto show = [&](const Event& event) {
    results->Add(format ? format->Line(event) : Found(event));
    any = true;
  };
  const int status = ReadAndReport(
      files, options, query,
      [&](const MarkedDay& marked) {
        const Day& day = marked.day;
        for (const Span& span : SpansOf(LinesOf(day))) {
          if (marked.marked >> (span.first_slot - 1) & 1) show(LineEvent(day.date, span));
        }
        if (remark_holds(day.remark)) show(RemarkEvent(day));
      },
      [&any] { any = false; }, results, err);
  if (status != kExitOk) return status;
  return any ? kExitOk : kExitProblems;
}

}  // namespace tools
