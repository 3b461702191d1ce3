// remind: what starts after now and at most N minutes later, one line per
// span, for a cron line or a timer that runs notify-send. The window opens
// just after now, so that a run every N minutes names each start once: a
// start at 09:00 is named by the run at 08:45, not again by the one at 09:00.
// A day's remark has no time of its own: it starts at --remarks-at (08:00
// unless told, or never with "off") and is named by the same rule, once, by
// the run whose window holds that time.
#include "shell/values.h"
#include "tools/files/day_command_parts.h"
#include "tools/files/set/text_code.h"

namespace tools {

namespace {

// "remark       Buy presents / and a tree": the rows of the remark on one
// line, under the times of the lines.
std::string RemarkLine(const Event& remark) {
  std::string rows = remark.text;
  for (std::size_t at = rows.find('\n'); at != std::string::npos; at = rows.find('\n', at)) {
    rows.replace(at, 1, " / ");
  }
  return "remark       " + rows;
}

}  // namespace

int RunRemind(platform::FileServices& files, platform::Clock& clock, const Options& options,
              const Printing& printing, Results* results, std::string* err) {
  const platform::LocalDateTime now = clock.Now();
  const std::int32_t today = Today(clock);
  const std::unique_ptr<EventFormat> format = EventFormatOf(options, err);
  if (!options.event_format.empty() && !format) return kExitError;
  // Seconds from the start of today.
  const std::int64_t from = std::int64_t{now.hour} * 3600 + now.minute * 60 + now.second;
  const std::int64_t until = from + std::int64_t{options.minutes} * 60;
  const auto within = [&](std::int32_t date, std::int64_t seconds) {
    const std::int64_t start = std::int64_t{date - today} * 86400 + seconds;
    return start > from && start <= until;
  };
  DayQuery query;
  query.range.first = today;
  query.range.last = static_cast<std::int32_t>(
      std::min<std::int64_t>(today + until / 86400, quendaro::kLastDaynum));
  query.mark = FilledLines;
  query.remarks = options.remarks_at >= 0;
  query.path = printing.path;
  const std::int64_t remark_time = std::int64_t{options.remarks_at} * 60;
  bool any = false;
  const auto name = [&](const MarkedDay& marked, const Event& event, const std::string& line) {
    results->Add(format ? format->Line(event)
                        : (marked.day.date == today ? "" : IsoDate(marked.day.date) + " ") +
                              line + "\n");
    any = true;
  };
  const int status = ReadAndReport(
      files, options, query,
      [&](const MarkedDay& marked) {
        const Day& day = marked.day;
        // The remark, at its morning time, before the lines that start later.
        const bool remark_due = query.remarks && !RemarkRows(day.remark).empty() &&
                                within(day.date, remark_time);
        bool remark_named = false;
        for (const Span& span : SpansOf(LinesOf(day))) {
          const std::int64_t start = std::int64_t{span.first_slot - 1} * 1800;
          if (remark_due && !remark_named && start >= remark_time) {
            const Event remark = RemarkEvent(day);
            name(marked, remark, RemarkLine(remark));
            remark_named = true;
          }
          if (!within(day.date, start)) continue;
          name(marked, LineEvent(day.date, span),
               SpanTimes(span) + "  " + Cp437ToUtf8(span.text));
        }
        if (remark_due && !remark_named) {
          const Event remark = RemarkEvent(day);
          name(marked, remark, RemarkLine(remark));
        }
      },
      [&any] { any = false; }, results, err);
  if (status != kExitOk) return status;
  return any ? kExitOk : kExitProblems;
}

}  // namespace tools
