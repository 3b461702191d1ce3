// remind: what starts after now and at most N minutes later, one line per
// span, for a cron line or a timer that runs notify-send. The window opens
// just after now, so that a run every N minutes names each start once: a
// start at 09:00 is named by the run at 08:45, not again by the one at 09:00.
#include "shell/values.h"
#include "tools/files/day_command_parts.h"
#include "tools/files/set/text_code.h"

namespace tools {

int RunRemind(platform::FileServices& files, platform::Clock& clock, const Options& options,
              const Printing& printing, Results* results, std::string* err) {
  const platform::LocalDateTime now = clock.Now();
  const std::int32_t today = Today(clock);
  const std::unique_ptr<EventFormat> format = EventFormatOf(options, err);
  if (!options.event_format.empty() && !format) return kExitError;
  // Seconds from the start of today.
  const std::int64_t from = std::int64_t{now.hour} * 3600 + now.minute * 60 + now.second;
  const std::int64_t until = from + std::int64_t{options.minutes} * 60;
  DayQuery query;
  query.range.first = today;
  query.range.last = static_cast<std::int32_t>(
      std::min<std::int64_t>(today + until / 86400, quendaro::kLastDaynum));
  query.mark = FilledLines;
  query.remarks = false;
  query.path = printing.path;
  bool any = false;
  const int status = ReadAndReport(
      files, options, query,
      [&](const MarkedDay& marked) {
        const Day& day = marked.day;
        for (const Span& span : SpansOf(LinesOf(day))) {
          const std::int64_t start =
              std::int64_t{day.date - today} * 86400 + std::int64_t{span.first_slot - 1} * 1800;
          if (start <= from || start > until) continue;
          const Event event = LineEvent(day.date, span);
          if (format) {
            results->Add(format->Line(event));
          } else {
            results->Add((day.date == today ? "" : IsoDate(day.date) + " ") + SpanTimes(span) +
                         "  " + Cp437ToUtf8(span.text) + "\n");
          }
          any = true;
        }
      },
      [&any] { any = false; }, results, err);
  if (status != kExitOk) return status;
  return any ? kExitOk : kExitProblems;
}

}  // namespace tools
