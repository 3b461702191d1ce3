#include "tools/files/import/ics_items.h"

#include <libical/ical.h>

#include <map>
#include <memory>

#include "tools/files/import/ics_outline.h"
#include "tools/files/import/ics_reader.h"

namespace tools {

namespace {

struct FreeComponent {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, FreeComponent>;

// libical reads one event at a time, inside a calendar that holds only the
// time zones of the file, so that memory stays near the size of one event.
class CalendarReader {
 public:
  CalendarReader(std::string_view text, const std::vector<IcsOutlineEntry>& outline,
                 IcsReadContext& context, int* number, ImportInput* input)
      : text_(text), outline_(outline), context_(context), number_(*number), input_(*input) {}

  void Read() {
    std::string zones = "BEGIN:VCALENDAR\r\n";
    for (const IcsOutlineEntry& e : outline_) {
      if (e.name == "VTIMEZONE") zones += Text(e);
    }
    zones_.reset(icalparser_parse_string((zones + "END:VCALENDAR\r\n").c_str()));
    if (!zones_) return Error(0, "libical cannot read the file's time zones");

    std::vector<std::vector<std::size_t>> events;  // the outline's entries of each event
    std::map<std::string, std::size_t> by_uid;
    for (std::size_t i = 0; i < outline_.size(); ++i) {
      const IcsOutlineEntry& e = outline_[i];
      if (e.name == "VTODO" || e.name == "VJOURNAL" || e.name == "VFREEBUSY") {
        input_.reports.push_back({e.line, e.name + " is not an event; left out"});
      }
      if (e.name != "VEVENT" || e.recurrence_id) continue;
      if (!e.uid.empty()) by_uid.emplace(e.uid, events.size());
      events.push_back({i});
    }
    for (std::size_t i = 0; i < outline_.size(); ++i) {
      const IcsOutlineEntry& e = outline_[i];
      if (e.name != "VEVENT" || !e.recurrence_id) continue;
      const auto master = e.uid.empty() ? by_uid.end() : by_uid.find(e.uid);
      if (master != by_uid.end()) {
        events[master->second].push_back(i);
      } else {
        events.push_back({i});  // an occurrence whose series is not in the file
      }
    }
    for (const std::vector<std::size_t>& event : events) {
      Event(event);
      if (!input_.errors.empty()) return;
    }
  }

 private:
  std::string Text(const IcsOutlineEntry& e) const {
    return std::string(text_.substr(e.begin, e.end - e.begin)) + "\r\n";
  }
  void Error(int line, std::string what) { input_.errors.push_back({line, std::move(what)}); }

  void Event(const std::vector<std::size_t>& entries) {
    std::vector<Component> parsed;
    for (std::size_t index : entries) {
      const IcsOutlineEntry& e = outline_[index];
      Component c(icalparser_parse_string(Text(e).c_str()));
      if (!c || icalcomponent_isa(c.get()) != ICAL_VEVENT_COMPONENT) {
        return Error(e.line, "libical cannot read the event");
      }
      parsed.push_back(std::move(c));
    }
    // Inside the calendar of time zones while it is read, so that its TZIDs
    // find the file's VTIMEZONEs.
    IcsEventSource source;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      const IcsOutlineEntry& e = outline_[entries[i]];
      icalcomponent_add_component(zones_.get(), parsed[i].get());
      const IcsComponentAt at{parsed[i].get(), e.line, e.leads};
      if (i == 0) {
        source.event = at;
      } else {
        source.overrides.push_back(at);
      }
    }
    ReadIcsEvent(source, number_++, context_, &input_);
    for (const Component& c : parsed) icalcomponent_remove_component(zones_.get(), c.get());
  }

  const std::string_view text_;
  const std::vector<IcsOutlineEntry>& outline_;
  IcsReadContext& context_;
  int& number_;
  ImportInput& input_;
  Component zones_;
};

}  // namespace

ImportInput ReadIcsItems(std::string_view text, const std::string& identity) {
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
    CalendarReader(text, calendar, context, &number, &input).Read();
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
