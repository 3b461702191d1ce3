#include "tools/files/import/ics_reader.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

#include "shell/values.h"
#include "tools/files/import/ics_recurrence.h"
#include "tools/files/import/ics_time.h"
#include "tools/files/set/text_code.h"

namespace tools {

namespace {

constexpr int kFirstYear = 1801;
constexpr int kLastYear = 2099;

// A wall-clock time in the calendar's own terms (ics_time.h).
using Local = CalendarTime;
bool InRange(const Local& t) { return t.year >= kFirstYear && t.year <= kLastYear; }
std::int32_t DayNumber(const Local& t) { return quendaro::DAYNUM_OF(t.month, t.day, t.year); }

std::string Two(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n % 100);
  return text;
}
std::string DateText(const Local& t) {
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year % 100000, t.month % 100, t.day % 100);
  return text;
}
std::string ClockText(int minute) { return Two(minute / 60) + ":" + Two(minute % 60); }

bool ValidTime(const icaltimetype& t) { return ValidIcsTime(t); }
bool Zoned(const icaltimetype& t) { return !t.is_date && t.zone != nullptr; }

using Key = IcsMomentKey;
Key MomentKey(const icaltimetype& t) { return MomentKeyOf(t); }

std::optional<Local> ToLocal(const icaltimetype& t) { return LocalCalendarTime(t); }

// The text of a SUMMARY or DESCRIPTION, with the leading blanks that the
// file has and libical's parser drops.
std::string TextOf(icalcomponent* c, icalproperty_kind kind, const std::string& lead) {
  icalproperty* p = icalcomponent_get_first_property(c, kind);
  if (p == nullptr) return "";
  const char* text =
      kind == ICAL_SUMMARY_PROPERTY ? icalproperty_get_summary(p) : icalproperty_get_description(p);
  const std::string value = text ? text : "";
  return value.rfind(lead, 0) == 0 ? value : lead + value;
}

using Occurrence = IcsOccurrence;

class EventReader {
 public:
  EventReader(int event_number, IcsReadContext& context, ImportInput* out)
      : event_(event_number), context_(context), out_(*out) {}

  void Read(const IcsEventSource& source) {
    std::set<Key> replaced;  // occurrences an override stands for
    std::vector<IcsComponentAt> overrides;
    for (const IcsComponentAt& o : source.overrides) {
      if (!CheckProperties(o)) return;
      const icaltimetype id = icalproperty_get_datetime_with_component(
          icalcomponent_get_first_property(o.component, ICAL_RECURRENCEID_PROPERTY), o.component);
      if (!ValidTime(id)) return Error(o.line, "RECURRENCE-ID is not a valid date or date-time");
      replaced.insert(MomentKey(id));
      if (icalcomponent_get_status(o.component) != ICAL_STATUS_CANCELLED) overrides.push_back(o);
    }
    if (!CheckProperties(source.event)) return;
    Event(source.event, replaced, /*expand=*/true);
    for (const IcsComponentAt& o : overrides) Event(o, {}, /*expand=*/false);
  }

 private:
  void Report(int line, Outcome kind, std::string what) {
    out_.reports.push_back({line, std::move(what), kind, event_});
  }
  void Error(int line, std::string what) { out_.errors.push_back({line, std::move(what)}); }

  // libical keeps what it could not parse as X-LIC-ERROR; an event that has
  // one is not what it claims to be.
  bool CheckProperties(const IcsComponentAt& at) {
    icalproperty* p = icalcomponent_get_first_property(at.component, ICAL_XLICERROR_PROPERTY);
    if (p == nullptr) return true;
    const char* what = icalproperty_get_xlicerror(p);
    Error(at.line, std::string("the event cannot be read: ") + (what ? what : "a parse error"));
    return false;
  }

  void Event(const IcsComponentAt& at, const std::set<Key>& replaced, bool expand) {
    icalcomponent* c = at.component;
    const int line = at.line;
    icalproperty* start_p = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
    if (start_p == nullptr)
      return Report(line, Outcome::kLeftOut, "an event without DTSTART; left out");
    const icaltimetype start = icalproperty_get_datetime_with_component(start_p, c);
    if (!ValidTime(start)) {
      const char* written = icalproperty_get_value_as_string(start_p);
      return Error(line, std::string("DTSTART is not a valid ") +
                             (start.is_date ? "date" : "date or date-time") + ": '" +
                             (written ? written : "") + "'");
    }
    if (expand && icalcomponent_get_status(c) == ICAL_STATUS_CANCELLED) {
      return Report(line, Outcome::kLeftOut, "a cancelled event; left out");
    }
    summary_utf8_ = TextOf(c, ICAL_SUMMARY_PROPERTY, at.leads.summary);
    summary_ = ImportText(summary_utf8_, line, &out_.reports, event_);
    description_ = ImportText(TextOf(c, ICAL_DESCRIPTION_PROPERTY, at.leads.description), line,
                              &out_.reports, event_);
    if (summary_.empty() && description_.empty()) {
      return Report(line, Outcome::kLeftOut, "an event without text; left out");
    }
    const char* uid = icalcomponent_get_uid(c);
    updates_ = uid ? ParseOwnUid(context_.identity, uid) : std::nullopt;
    if (icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT) != nullptr) {
      Report(line, Outcome::kAlarmDropped,
             Named() + "has an alarm; the calendar has none, it is dropped");
    }
    if (icalparameter* tzid = icalproperty_get_first_parameter(start_p, ICAL_TZID_PARAMETER);
        tzid != nullptr && !Zoned(start) && !start.is_date) {
      const char* name = icalparameter_get_tzid(tzid);
      Once(context_.unknown_zones, name ? name : "", line);
    }
    NotKept(c, line);
    location_ = ImportText(Location(c), line, &out_.reports, event_);

    icaltimetype end = icalcomponent_get_dtend(c);
    if (!ValidTime(end) || end.is_date != start.is_date) end = icaltime_null_time();
    if (!icaltime_is_null_time(end) && Zoned(start) != Zoned(end)) {
      // A floating end to a zoned start: the end in the start's zone.
      end.zone = start.zone;
    }
    const std::vector<Occurrence> occurrences =
        expand ? Expand(c, line, start, replaced)
               : std::vector<Occurrence>{{start, icaltime_null_time()}};
    const bool many = occurrences.size() > 1;
    for (const Occurrence& o : occurrences) {
      icaltimetype o_end = o.end;
      if (icaltime_is_null_time(o_end) && !icaltime_is_null_time(end)) {
        o_end = AddSeconds(o.start, SecondsOf(end) - SecondsOf(start));
      }
      Place(line, o.start, o_end, many);
    }
  }

  static void Once(std::map<std::string, IcsOnce>& seen, const std::string& name, int line) {
    IcsOnce& once = seen[name];
    if (once.events++ == 0) once.line = line;
  }

  // Counts, once per event, each property that lands nowhere.
  void NotKept(icalcomponent* c, int line) {
    std::set<std::string> names;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
      switch (icalproperty_isa(p)) {
        case ICAL_DTSTART_PROPERTY:
        case ICAL_DTEND_PROPERTY:
        case ICAL_DURATION_PROPERTY:
        case ICAL_SUMMARY_PROPERTY:
        case ICAL_DESCRIPTION_PROPERTY:
        case ICAL_LOCATION_PROPERTY:
        case ICAL_UID_PROPERTY:
        case ICAL_RRULE_PROPERTY:
        case ICAL_RDATE_PROPERTY:
        case ICAL_EXDATE_PROPERTY:
        case ICAL_RECURRENCEID_PROPERTY:
        case ICAL_STATUS_PROPERTY:
        case ICAL_DTSTAMP_PROPERTY:
        case ICAL_CREATED_PROPERTY:
        case ICAL_LASTMODIFIED_PROPERTY:
        case ICAL_SEQUENCE_PROPERTY:
        case ICAL_TRANSP_PROPERTY:
          continue;
        default:
          break;
      }
      const char* name = icalproperty_get_property_name(p);
      if (name != nullptr) names.insert(name);
    }
    for (const std::string& name : names) Once(context_.not_kept, name, line);
  }

  static std::string Location(icalcomponent* c) {
    icalproperty* p = icalcomponent_get_first_property(c, ICAL_LOCATION_PROPERTY);
    const char* text = p ? icalproperty_get_location(p) : nullptr;
    return text ? text : "";
  }

  // "\"Standup\" " for the messages: the summary's first 40 octets, cut
  // between characters; "the event " when it has none.
  std::string Named() const {
    if (summary_utf8_.empty()) return "the event ";
    std::size_t cut = std::min<std::size_t>(summary_utf8_.size(), 40);
    while (cut > 0 && cut < summary_utf8_.size() &&
           (static_cast<unsigned char>(summary_utf8_[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    return "\"" + summary_utf8_.substr(0, cut) + "\" ";
  }

  std::vector<Occurrence> Expand(icalcomponent* c, int line, const icaltimetype& start,
                                 const std::set<Key>& replaced) {
    IcsWindow window;
    window.to_days = CivilDays(kLastYear, 12, 31);
    window.max_occurrences = kMaxOccurrences;
    window.budget = &context_.occurrences_left;
    IcsExpansion expansion = ExpandIcsEvent(c, start, replaced, window);
    if (!expansion.error.empty()) {
      Error(line, expansion.error);
      return {};
    }
    for (int i = 0; i < expansion.rules_not_expanded; ++i) {
      Report(line, Outcome::kRecurrenceCut,
             Named() +
                 "has a recurrence that cannot be expanded; only its first occurrence "
                 "is imported");
    }
    if (expansion.at_limit) {
      Report(line, Outcome::kRecurrenceCut,
             Named() + "repeats more often than the import takes (" +
                 std::to_string(kMaxOccurrences) + " times a series, " +
                 std::to_string(kMaxImportOccurrences) +
                 " in all); its first occurrences up to that are imported");
    } else if (expansion.past_window) {
      Report(line, Outcome::kRecurrenceCut,
             Named() + "repeats past 2099; its occurrences up to 2099 are imported");
    }
    return std::move(expansion.occurrences);
  }

  void Place(int line, const icaltimetype& start_at, const icaltimetype& end_at, bool many) {
    const std::optional<Local> start = ToLocal(start_at);
    if (!start) {
      return Report(line, Outcome::kLeftOut,
                    Named() + "has a time that cannot be turned into local time; left out");
    }
    // Said only in a report: made when one is.
    const auto when = [&start] {
      return DateText(*start) + (start->date_only ? "" : " " + ClockText(start->minute));
    };
    if (!InRange(*start)) {
      return Report(line, Outcome::kOutOfRange,
                    Named() + (many ? "has an occurrence on " : "falls on ") + when() +
                        ", outside 1801-2099; left out");
    }
    const std::int32_t date = DayNumber(*start);
    std::optional<Local> end = icaltime_is_null_time(end_at) ? std::nullopt : ToLocal(end_at);
    if (start->date_only) {
      const long days = end ? end->Days() - start->Days() : 1;
      if (days > 1) {
        Report(line, Outcome::kFirstDayOnly,
               Named() + "on " + when() + " lasts " + std::to_string(days) +
                   " days; the calendar keeps it in the remark of its first day only");
      }
      std::string text = summary_;
      if (!description_.empty() && description_ != summary_) {
        text = text.empty() ? description_ : text + ": " + description_;
      }
      if (!location_.empty()) text += " @ " + location_;
      out_.items.push_back({line, date, 0, text, 1, event_, updates_});
      return;
    }
    const long begin = start->Minutes();
    const long midnight = start->Days() * 1440 + 1440;
    long finish = end ? end->Minutes() : begin;
    if (finish < begin) finish = begin;
    // Without an end the event ends where it begins, before midnight.
    if (end && finish > midnight) {
      Report(line, Outcome::kFirstDayOnly,
             Named() + "on " + when() + " goes on past midnight to " + DateText(*end) + " " +
                 ClockText(end->minute) +
                 "; the calendar keeps it up to midnight of its first day");
      finish = midnight;
    }
    const int first = start->minute / 30;        // slot - 1
    const long to = finish - (midnight - 1440);  // minutes after midnight
    const int last = finish > begin ? static_cast<int>((to + 29) / 30) : first + 1;  // slot after
    const bool off_start = start->minute % 30 != 0;
    const bool off_end = finish > begin && to % 30 != 0;
    if (off_start || off_end) {
      Report(line, Outcome::kMoved,
             Named() + "on " + DateText(*start) + " at " + ClockText(start->minute) +
                 (finish > begin ? "-" + ClockText(static_cast<int>(to)) : "") +
                 " is put on the half hours " + ClockText(first * 30) + "-" + ClockText(last * 30));
    }
    if (!summary_.empty()) {
      out_.items.push_back({line, date, first + 1, summary_, last - first, event_, updates_});
    } else {
      Report(line, Outcome::kLeftOut,
             Named() +
                 "has no SUMMARY; its half hours stay blank, its DESCRIPTION goes to the "
                 "remark");
    }
    if (!description_.empty() || !location_.empty()) {
      const std::string& text = description_.empty() ? summary_ : description_;
      out_.items.push_back({line, date, 0, location_.empty() ? text : text + " @ " + location_, 1,
                            event_, std::nullopt});
    }
  }

  const int event_;
  IcsReadContext& context_;
  ImportInput& out_;
  std::string summary_utf8_, summary_, description_, location_;
  std::optional<OwnEvent> updates_;
};

}  // namespace

void AddRunReports(const IcsReadContext& context, ImportInput* out) {
  for (const auto& [zone, once] : context.unknown_zones) {
    out->reports.push_back(
        {once.line,
         "the time zone '" + zone +
             "' is neither in the file nor in this system's zone database; its times are taken "
             "as local times" +
             (once.events > 1 ? " (" + std::to_string(once.events) + " events)" : ""),
         Outcome::kZoneUnknown, -1});
  }
  for (const auto& [name, once] : context.not_kept) {
    out->reports.push_back(
        {once.line,
         name + (once.events > 1 ? " of " + std::to_string(once.events) + " events" : "") +
             " is not kept; the calendar has no place for it",
         Outcome::kNotKept, -1});
  }
}

void ReadIcsEvent(const IcsEventSource& source, int event_number, IcsReadContext& context,
                  ImportInput* out) {
  EventReader(event_number, context, out).Read(source);
}

}  // namespace tools
