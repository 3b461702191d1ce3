#pragma once
// The pieces agenda, search and remind are made of (day_commands.cc).

#include <functional>
#include <memory>
#include <string>

#include "tools/files/day_commands.h"
#include "tools/files/set/day_reading.h"
#include "tools/files/set/day_text.h"

namespace tools {

std::int32_t Today(platform::Clock& clock);

// Reads the days of `query`, showing each through `show`; `forget` is
// called when a reading starts again (the days come anew). The exit status:
// 0, or 2 with the reason in `err`.
int ReadAndReport(platform::FileServices& files, const Options& options, const DayQuery& query,
                  const std::function<void(const MarkedDay&)>& show,
                  const std::function<void()>& forget, Results* results, std::string* err);

// The event format of --format, or nothing (for people, or when `err`
// received why the format is wrong: tell by options.event_format).
std::unique_ptr<EventFormat> EventFormatOf(const Options& options, std::string* err);

Event RemarkEvent(const Day& day);
Event LineEvent(std::int32_t date, const Span& span);

}  // namespace tools
