#include "tools/files/ics_items.h"

#include <libical/ical.h>

#include <map>
#include <memory>

#include "tools/files/ics_outline.h"
#include "tools/files/ics_reader.h"

namespace tools {

namespace {

struct FreeComponent {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

// The events of one VCALENDAR, each with the overrides of its UID.
std::vector<IcsEventSource> Events(icalcomponent* calendar,
                                   const std::vector<IcsOutlineEntry>& outline,
                                   ImportInput* input) {
  std::vector<IcsEventSource> events;
  std::vector<IcsComponentAt> overrides;
  std::size_t index = 0;
  for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
       c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT), ++index) {
    const std::string name = icalcomponent_kind_to_string(icalcomponent_isa(c));
    // libical keeps the components in the order of the file; the outline has their lines.
    const bool known = index < outline.size() && outline[index].name == name;
    const int line = known ? outline[index].line : 0;
    const IcsLeads leads = known ? outline[index].leads : IcsLeads{};
    if (name == "VTODO" || name == "VJOURNAL" || name == "VFREEBUSY") {
      input->reports.push_back({line, name + " is not an event; left out"});
      continue;
    }
    if (name != "VEVENT") continue;
    if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr &&
        icalcomponent_get_uid(c) != nullptr) {
      overrides.push_back({c, line, leads});
    } else {
      events.push_back({{c, line, leads}, {}});
    }
  }
  std::map<std::string, std::size_t> by_uid;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (const char* uid = icalcomponent_get_uid(events[i].event.component)) {
      by_uid.emplace(uid, i);
    }
  }
  for (const IcsComponentAt& o : overrides) {
    const auto master = by_uid.find(icalcomponent_get_uid(o.component));
    if (master != by_uid.end()) {
      events[master->second].overrides.push_back(o);
    } else {
      events.push_back({o, {}});  // an occurrence whose series is not in the file
    }
  }
  return events;
}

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
  // The checks leave no NUL in the text.
  const std::unique_ptr<icalcomponent, FreeComponent> root(
      icalparser_parse_string(std::string(text).c_str()));
  std::vector<icalcomponent*> calendars;
  if (root && icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
    calendars.push_back(root.get());
  } else if (root) {
    for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
         c; c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT)) {
      calendars.push_back(c);
    }
  }
  if (calendars.size() != outline.calendars.size()) {
    input.errors.push_back({0, "libical does not read the file's calendars as they are written"});
    return input;
  }
  IcsReadContext context{identity};
  int number = 0;
  for (std::size_t i = 0; i < calendars.size(); ++i) {
    for (const IcsEventSource& event : Events(calendars[i], outline.calendars[i], &input)) {
      ReadIcsEvent(event, number++, context, &input);
    }
  }
  if (!input.errors.empty()) {
    input.items.clear();
    input.reports.clear();
  }
  return input;
}

}  // namespace tools
