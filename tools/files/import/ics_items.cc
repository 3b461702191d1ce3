#include "tools/files/import/ics_items.h"

#include <libical/ical.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>

#include "tools/files/import/ics_outline.h"
#include "tools/files/import/ics_reader.h"

namespace tools {

namespace {

struct FreeComponent {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, FreeComponent>;

// Below this many events a calendar is read on one core: starting the
// others would cost more than it saves.
constexpr std::size_t kParallelFrom = 2048;

// Counts of once-a-run reports of a later run of events added to those of
// an earlier one.
void AddOnce(const std::map<std::string, IcsOnce>& from, std::map<std::string, IcsOnce>* to) {
  for (const auto& [name, once] : from) {
    const auto [at, fresh] = to->try_emplace(name, once);
    if (!fresh) at->second.events += once.events;
  }
}

// libical reads one event at a time, inside a calendar that holds only the
// time zones of the file, so that memory stays near the size of one event.
class CalendarReader {
 public:
  CalendarReader(std::string_view text, const std::vector<IcsOutlineEntry>& outline,
                 IcsReadContext& context, int* number, ImportInput* input, int threads)
      : text_(text),
        outline_(outline),
        context_(context),
        number_(*number),
        input_(*input),
        threads_(threads) {}

  void Read() {
    zones_text_ = "BEGIN:VCALENDAR\r\n";
    for (const IcsOutlineEntry& e : outline_) {
      if (e.name == "VTIMEZONE") zones_text_ += Text(e);
    }
    zones_text_ += "END:VCALENDAR\r\n";

    std::map<std::string, std::size_t> by_uid;
    bool recurs = false;
    for (std::size_t i = 0; i < outline_.size(); ++i) {
      const IcsOutlineEntry& e = outline_[i];
      if (e.name == "VTODO" || e.name == "VJOURNAL" || e.name == "VFREEBUSY") {
        input_.reports.push_back({e.line, e.name + " is not an event; left out"});
      }
      if (e.name != "VEVENT" || e.recurrence_id) continue;
      recurs = recurs || e.recurs;
      if (!e.uid.empty()) by_uid.emplace(e.uid, events_.size());
      events_.push_back({i});
    }
    for (std::size_t i = 0; i < outline_.size(); ++i) {
      const IcsOutlineEntry& e = outline_[i];
      if (e.name != "VEVENT" || !e.recurrence_id) continue;
      recurs = recurs || e.recurs;
      const auto master = e.uid.empty() ? by_uid.end() : by_uid.find(e.uid);
      if (master != by_uid.end()) {
        events_[master->second].push_back(i);
      } else {
        events_.push_back({i});  // an occurrence whose series is not in the file
      }
    }
    const std::size_t count = events_.size();
    std::size_t parts = threads_ > 0 ? static_cast<std::size_t>(threads_)
                                     : std::max(1u, std::thread::hardware_concurrency());
    parts = std::min<std::size_t>(parts, kIcsMaxThreads);
    if (recurs || count < kParallelFrom) parts = 1;
    if (parts == 1) {
      ReadRun(0, count, number_, context_, &input_);
    } else {
      ReadInParts(parts);
    }
    number_ += static_cast<int>(count);
  }

 private:
  struct Part {
    IcsReadContext context;
    ImportInput input;
  };

  // Each part reads its run of events on a thread of its own, with its own
  // calendar of time zones; the parts are put together in file order, and
  // the first part with an error stops the import as one core would.
  void ReadInParts(std::size_t parts) {
    // libical sets up its table of the system's zones on first use.
    icaltimezone_get_builtin_timezones();
    std::vector<Part> results(parts);
    std::vector<std::thread> threads;
    const std::size_t count = events_.size();
    for (std::size_t k = 0; k < parts; ++k) {
      results[k].context.identity = context_.identity;
      results[k].context.occurrences_left = context_.occurrences_left;
      const std::size_t begin = count * k / parts, end = count * (k + 1) / parts;
      threads.emplace_back([this, begin, end, &part = results[k]] {
        ReadRun(begin, end, number_ + static_cast<int>(begin), part.context, &part.input);
      });
    }
    for (std::thread& t : threads) t.join();
    for (Part& part : results) {
      if (!part.input.errors.empty()) {
        input_.errors = std::move(part.input.errors);
        return;
      }
      input_.items.insert(input_.items.end(), std::make_move_iterator(part.input.items.begin()),
                          std::make_move_iterator(part.input.items.end()));
      input_.reports.insert(input_.reports.end(),
                            std::make_move_iterator(part.input.reports.begin()),
                            std::make_move_iterator(part.input.reports.end()));
      AddOnce(part.context.not_kept, &context_.not_kept);
      AddOnce(part.context.unknown_zones, &context_.unknown_zones);
    }
  }

  void ReadRun(std::size_t begin, std::size_t end, int number, IcsReadContext& context,
               ImportInput* input) const {
    const Component zones(icalparser_parse_string(zones_text_.c_str()));
    if (!zones) {
      input->errors.push_back({0, "libical cannot read the file's time zones"});
      return;
    }
    for (std::size_t i = begin; i < end; ++i) {
      Event(events_[i], zones.get(), number++, context, input);
      if (!input->errors.empty()) return;
    }
  }

  std::string Text(const IcsOutlineEntry& e) const {
    return std::string(text_.substr(e.begin, e.end - e.begin)) + "\r\n";
  }

  void Event(const std::vector<std::size_t>& entries, icalcomponent* zones, int number,
             IcsReadContext& context, ImportInput* input) const {
    std::vector<Component> parsed;
    for (std::size_t index : entries) {
      const IcsOutlineEntry& e = outline_[index];
      Component c(icalparser_parse_string(Text(e).c_str()));
      if (!c || icalcomponent_isa(c.get()) != ICAL_VEVENT_COMPONENT) {
        input->errors.push_back({e.line, "libical cannot read the event"});
        return;
      }
      parsed.push_back(std::move(c));
    }
    // Inside the calendar of time zones while it is read, so that its TZIDs
    // find the file's VTIMEZONEs.
    IcsEventSource source;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      const IcsOutlineEntry& e = outline_[entries[i]];
      icalcomponent_add_component(zones, parsed[i].get());
      const IcsComponentAt at{parsed[i].get(), e.line, e.leads};
      if (i == 0) {
        source.event = at;
      } else {
        source.overrides.push_back(at);
      }
    }
    ReadIcsEvent(source, number, context, input);
    for (const Component& c : parsed) icalcomponent_remove_component(zones, c.get());
  }

  const std::string_view text_;
  const std::vector<IcsOutlineEntry>& outline_;
  IcsReadContext& context_;
  int& number_;
  ImportInput& input_;
  const int threads_;
  std::string zones_text_;
  std::vector<std::vector<std::size_t>> events_;  // the outline's entries of each event
};

}  // namespace

ImportInput ReadIcsItems(std::string_view text, const std::string& identity, int threads) {
  ImportInput input;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  IcsOutline outline;
  std::vector<IcsError> errors;
  if (!CheckIcs(text, &outline, &errors)) {
    for (const IcsError& e : errors) input.errors.push_back({e.line, e.what});
    return input;
  }
  IcsReadContext context;
  context.identity = identity;
  int number = 0;
  for (const std::vector<IcsOutlineEntry>& calendar : outline.calendars) {
    CalendarReader(text, calendar, context, &number, &input, threads).Read();
    if (!input.errors.empty()) break;
  }
  AddRunReports(context, &input);
  if (!input.errors.empty()) {
    input.items.clear();
    input.reports.clear();
  }
  return input;
}

}  // namespace tools
