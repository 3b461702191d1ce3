#include "tools/files/sync/vdir_item.h"

#include <libical/ical.h>

#include <algorithm>
#include <memory>
#include <map>
#include <optional>

#include "platform/local_time.h"
#include "shell/values.h"
#include "tools/files/import/ics_outline.h"
#include "tools/files/import/ics_reader.h"
#include "tools/files/import/ics_recurrence.h"
#include "tools/files/import/ics_time.h"
#include "tools/files/set/product_id.h"
#include "tools/files/set/text_code.h"

namespace tools {

namespace {

constexpr int kMinutesPerSlot = 30;
constexpr int kMinutesPerDay = 24 * 60;

// A moment as this machine's local wall clock reads it.
struct Local {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool date_only = false;
};

// Days from 1 January 1970 of a civil date, by the import's own 64-bit day
// numbers (libical's time_t conversion gives nothing before 1902).
std::int64_t DayIndex(const Local& t) { return CivilDays(t.year, t.month, t.day); }

std::string ZoneOf(icalproperty* p) {
  icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
  const char* name = tzid ? icalparameter_get_tzid(tzid) : nullptr;
  return name ? name : "";
}

// The local wall time of a DTSTART or DTEND property of `event`, read as
// import reads it: floating times stand as they are; UTC times, and TZID
// times that a VTIMEZONE of the file or the system's zone database
// describes, become this machine's local time. A TZID that neither knows is
// taken as local time, and said so.
std::optional<Local> ToLocalTime(const icaltimetype& t, const std::string& zone,
                                 std::vector<std::string>* inexact) {
  if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t)) return std::nullopt;
  Local local{t.year, t.month, t.day, t.hour, t.minute, t.second, t.is_date != 0};
  if (local.date_only) return local;
  if (t.zone == nullptr) {
    if (!zone.empty()) {
      const std::string why =
          "its time zone '" + zone +
          "' is neither in the file nor in this system's zone database; its times are taken as "
          "local";
      if (std::find(inexact->begin(), inexact->end(), why) == inexact->end()) {
        inexact->push_back(why);
      }
    }
    return local;
  }
  icaltimetype utc = t;
  icaltimezone_convert_time(&utc, const_cast<icaltimezone*>(t.zone),
                            icaltimezone_get_utc_timezone());
  const std::optional<platform::LocalDateTime> converted = platform::LocalFromUtc(
      {utc.year, utc.month, utc.day, utc.hour, utc.minute, utc.second, 0});
  if (!converted) return std::nullopt;
  return Local{converted->year, converted->month,  converted->day,
               converted->hour, converted->minute, converted->second, false};
}

std::optional<Local> ToLocal(icalproperty* p, icalcomponent* event,
                             std::vector<std::string>* inexact) {
  return ToLocalTime(icalproperty_get_datetime_with_component(p, event), ZoneOf(p), inexact);
}

// The text of a SUMMARY or DESCRIPTION with the leading blanks the file
// has (`lead`), which libical's parser drops.
std::string TextOf(icalcomponent* event, icalproperty_kind kind, const char* what,
                   const std::string& lead, std::vector<std::string>* inexact) {
  icalproperty* p = icalcomponent_get_first_property(event, kind);
  if (p == nullptr) return "";
  const char* plain = kind == ICAL_SUMMARY_PROPERTY ? icalproperty_get_summary(p)
                                                    : icalproperty_get_description(p);
  std::string value = plain ? plain : "";
  if (value.rfind(lead, 0) != 0) value.insert(0, lead);
  const std::optional<std::u32string> code_points = DecodeUtf8(value);
  if (!code_points) {
    inexact->push_back(std::string("its ") + what + " is not valid UTF-8; it is left out");
    return "";
  }
  const Cp437Text converted = Utf8ToCp437(*code_points);
  if (!converted.missing.empty()) {
    inexact->push_back(std::string("its ") + what + " has characters the calendar cannot show (" +
                       converted.missing + "), shown as '?'");
  }
  return converted.text;
}

// `expanded`: the series' occurrences are read, overrides among them.
icalcomponent* MainEvent(icalcomponent* calendar, bool expanded,
                         std::vector<std::string>* inexact) {
  icalcomponent* main = nullptr;
  int overrides = 0;
  for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
       c != nullptr; c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
    if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr) {
      ++overrides;
    } else if (main == nullptr) {
      main = c;
    }
  }
  if (main != nullptr && overrides > 0 && !expanded) {
    inexact->push_back("its " + std::to_string(overrides) +
                       " changed occurrences are not shown here");
  }
  return main;
}

icaltimetype WallTime(std::int32_t date, int minutes, bool date_only) {
  icaltimetype t = icaltime_null_time();
  t.year = quendaro::YEAR_OF(date);
  t.month = quendaro::MONTH_OF(date);
  t.day = quendaro::DAY_OF(date);
  t.is_date = date_only ? 1 : 0;
  if (!date_only) icaltime_adjust(&t, 0, 0, minutes, 0);
  return t;
}

}  // namespace

std::string RemarkSummary(const std::string& text) {
  constexpr std::size_t kRoom = 40;
  if (text.size() <= kRoom) return text;
  // Whole words up to the room; one long word is cut (between characters).
  std::size_t end = text.rfind(' ', kRoom);
  while (end != std::string::npos && end > 0 && text[end - 1] == ' ') --end;
  if (end == std::string::npos || end == 0) {
    end = kRoom;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  return text.substr(0, end);
}

namespace {

bool ReadEvent(icalcomponent* e, const IcsLeads& leads, const icaltimetype* at,
               VdirEvent* event, std::string* why);
void Expand(icalcomponent* root, icalcomponent* e, const IcsLeads& leads,
            const SeriesWindow& window, VdirEvent* event);

}  // namespace

bool ReadVdirItem(std::string_view ics, VdirEvent* event, std::string* why,
                  const SeriesWindow* window) {
  *event = {};
  // Checked as import checks a file before libical reads it; the outline
  // also has the leading blanks of the texts.
  IcsOutline outline;
  std::vector<IcsError> errors;
  if (!CheckIcs(ics, &outline, &errors)) {
    *why = "it is not iCalendar";
    return false;
  }
  IcsLeads leads;
  bool counted = false;
  for (const auto& calendar : outline.calendars) {
    for (const IcsOutlineEntry& entry : calendar) {
      if (entry.name == "VEVENT" && !entry.recurrence_id && !counted) {
        leads = entry.leads;
        counted = true;
      }
    }
  }
  const std::string text(ics);
  icalerror_set_errors_are_fatal(0);
  IcsComponent calendar(icalparser_parse_string(text.c_str()));
  if (!calendar) {
    *why = "it is not iCalendar";
    return false;
  }
  icalcomponent* root = calendar.get();
  if (icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
    root = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
  }
  if (root == nullptr) {
    *why = "it holds no VCALENDAR";
    return false;
  }
  std::vector<std::string>& inexact = event->inexact;
  icalcomponent* e = MainEvent(root, window != nullptr, &inexact);
  if (e == nullptr) {
    *why = "it holds no VEVENT (only events are synced)";
    return false;
  }
  const char* uid = icalcomponent_get_uid(e);
  if (uid == nullptr || *uid == '\0') {
    *why = "its event has no UID";
    return false;
  }
  event->uid = uid;
  if (icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY) != nullptr ||
      icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY) != nullptr) {
    event->recurs = true;
    if (window == nullptr) inexact.push_back("it recurs; only its first occurrence is shown here");
  }
  if (!ReadEvent(e, leads, nullptr, event, why)) return false;
  if (event->recurs && window != nullptr) Expand(root, e, leads, *window, event);
  return true;
}

namespace {

// The value of the event `e` (or of its occurrence at `at`, when given: its
// start there, its length the event's) into `event`.
bool ReadEvent(icalcomponent* e, const IcsLeads& leads, const icaltimetype* at,
               VdirEvent* event, std::string* why) {
  std::vector<std::string>& inexact = event->inexact;
  icalproperty* start_p = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
  std::optional<Local> start;
  if (at != nullptr) {
    start = ToLocalTime(*at, start_p ? ZoneOf(start_p) : "", &inexact);
  } else if (start_p != nullptr) {
    start = ToLocal(start_p, e, &inexact);
  }
  if (!start) {
    *why = "its event has no DTSTART that can be read";
    return false;
  }
  event->date = quendaro::DAYNUM_OF(start->month, start->day, start->year);
  if (event->date == 0 || quendaro::YEAR_OF(event->date) != start->year) {
    event->date = 0;
    inexact.push_back("it falls in " + std::to_string(start->year) +
                      ", outside 1801-2099; it is not shown here");
  }

  // Where it ends, in minutes after the start day's midnight.
  std::optional<long> end_minutes;
  if (icalproperty* end_p = icalcomponent_get_first_property(e, ICAL_DTEND_PROPERTY)) {
    std::optional<Local> end;
    if (at == nullptr || start_p == nullptr) {
      end = ToLocal(end_p, e, &inexact);
    } else {
      const icaltimetype first = icalproperty_get_datetime_with_component(start_p, e);
      const icaltimetype last = icalproperty_get_datetime_with_component(end_p, e);
      end = ToLocalTime(icaltime_add(*at, icaltime_subtract(last, first)), ZoneOf(end_p),
                        &inexact);
    }
    if (end) {
      end_minutes = (DayIndex(*end) - DayIndex(*start)) * kMinutesPerDay + end->hour * 60 +
                    end->minute + (end->second > 0 ? 1 : 0);
    }
  } else if (icalproperty* d = icalcomponent_get_first_property(e, ICAL_DURATION_PROPERTY)) {
    end_minutes = start->hour * 60 + start->minute +
                  (icaldurationtype_as_int(icalproperty_get_duration(d)) + 59) / 60;
  }

  const std::string summary = TextOf(e, ICAL_SUMMARY_PROPERTY, "SUMMARY", leads.summary, &inexact);
  const std::string description = TextOf(e, ICAL_DESCRIPTION_PROPERTY, "DESCRIPTION", leads.description, &inexact);
  if (start->date_only) {
    // The day's remark: the description, with the summary before it when
    // the description does not already begin with it.
    if (description.empty()) {
      event->text = summary;
    } else if (summary.empty() || description.rfind(summary, 0) == 0) {
      event->text = description;
    } else {
      event->text = summary + ": " + description;
    }
    if (end_minutes && *end_minutes > kMinutesPerDay) {
      inexact.push_back("it lasts " + std::to_string(*end_minutes / kMinutesPerDay) +
                        " days; it is shown on its first day only");
    }
    return true;
  }

  const int begin = start->hour * 60 + start->minute;
  event->first_slot = begin / kMinutesPerSlot + 1;
  // Without an end (or with one before the start) it fills its half hour.
  const long own_half_hour_end = begin - begin % kMinutesPerSlot + kMinutesPerSlot;
  long end = end_minutes && *end_minutes > begin ? *end_minutes : own_half_hour_end;
  if (begin % kMinutesPerSlot != 0 || start->second != 0 ||
      (end_minutes && end % kMinutesPerSlot != 0)) {
    inexact.push_back("its times are not on the half hour; it is shown on the half hours it "
                      "touches");
  }
  if (end > kMinutesPerDay) {
    inexact.push_back("it goes on past midnight; it is shown up to midnight of its first day");
    end = kMinutesPerDay;
  }
  event->slot_count = static_cast<int>((end + kMinutesPerSlot - 1) / kMinutesPerSlot) -
                      (event->first_slot - 1);
  event->text = summary;
  if (!description.empty() && description != summary) {
    inexact.push_back("its DESCRIPTION stays in the other calendar");
  }
  return true;
}

// The name an occurrence keeps in the state and in the days' files: the
// moment of its RECURRENCE-ID, the UTC time of a zoned time, the wall time
// of a floating one, the date of a date.
std::string MomentName(const icaltimetype& t) {
  if (t.is_date) return "D" + std::string(icaltime_as_ical_string(t));
  if (t.zone == nullptr) return "F" + std::string(icaltime_as_ical_string(t));
  return "U" + std::string(icaltime_as_ical_string(
                   icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone())));
}

std::int64_t CivilDaysOf(std::int32_t day_number) {
  return CivilDays(quendaro::YEAR_OF(day_number), quendaro::MONTH_OF(day_number),
                   quendaro::DAY_OF(day_number));
}

// The occurrences of the series `e` whose local day is in `window`, by
// import's own expansion (ics_recurrence.h): DTSTART, the RRULEs and the
// RDATEs, less the EXDATEs. An override of the same UID (a VEVENT with a
// RECURRENCE-ID) stands in for its occurrence, a cancelled one takes it
// away. The expansion's window is a day wider on each side than `window`,
// as the occurrences are written (their date in their own zone), and each
// is then kept by its local day.
void Expand(icalcomponent* root, icalcomponent* e, const IcsLeads& leads,
            const SeriesWindow& window, VdirEvent* event) {
  constexpr long kMaxSkipped = 400000;  // occurrences stepped over before the window
  icalproperty* start_p = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
  const icaltimetype start = icalproperty_get_datetime_with_component(start_p, e);
  std::map<IcsMomentKey, icalcomponent*> overrides;
  for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
       c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
    icalproperty* id = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
    const char* uid = icalcomponent_get_uid(c);
    if (id == nullptr || uid == nullptr || event->uid != uid) continue;
    const icaltimetype at = icalproperty_get_datetime_with_component(id, c);
    if (ValidIcsTime(at)) overrides[MomentKeyOf(at)] = c;
  }
  IcsWindow wanted;
  wanted.from_days = CivilDaysOf(window.first) - 1;
  wanted.to_days = CivilDaysOf(window.last) + 1;
  wanted.max_occurrences = kMaxOccurrences;
  wanted.max_skipped = kMaxSkipped;
  const IcsExpansion expansion = ExpandIcsEvent(e, start, {}, wanted);
  if (!expansion.error.empty()) {
    event->inexact.push_back(expansion.error + "; its series is not shown here");
    return;
  }
  if (expansion.at_limit) {
    event->inexact.push_back("it repeats more often than " + std::to_string(kMaxOccurrences) +
                             " times within the days shown; its later occurrences are not "
                             "shown here");
  }
  for (const IcsOccurrence& occurrence : expansion.occurrences) {
    const icaltimetype& t = occurrence.start;
    const auto replaced = overrides.find(MomentKeyOf(t));
    VdirEvent one;
    one.uid = event->uid;
    std::string why;
    if (replaced != overrides.end()) {
      if (icalcomponent_get_status(replaced->second) == ICAL_STATUS_CANCELLED) continue;
      if (!ReadEvent(replaced->second, IcsLeads{}, nullptr, &one, &why)) continue;
    } else if (!ReadEvent(e, leads, &t, &one, &why)) {
      continue;
    }
    if (one.date == 0 || one.date < window.first || one.date > window.last) continue;
    event->occurrences.push_back({MomentName(t), one.date, one.first_slot, one.slot_count,
                                  one.text});
  }
}

}  // namespace

namespace {

// The item built through libical: the one writer for every item, whatever
// its text.
std::string WriteThroughLibical(const std::string& uid, std::int32_t date, int first_slot,
                                int slot_count, const std::string& utf8, std::time_t stamp) {
  IcsComponent calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(calendar.get(),
                             icalproperty_new_prodid(ProductId().c_str()));
  icalcomponent* e = icalcomponent_new(ICAL_VEVENT_COMPONENT);
  icalcomponent_add_property(e, icalproperty_new_uid(uid.c_str()));
  icalcomponent_add_property(
      e, icalproperty_new_dtstamp(
             icaltime_from_timet_with_zone(stamp, 0, icaltimezone_get_utc_timezone())));
  if (first_slot == 0) {
    icalcomponent_add_property(e, icalproperty_new_dtstart(WallTime(date, 0, true)));
    icaltimetype next = WallTime(date, 0, true);
    icaltime_adjust(&next, 1, 0, 0, 0);
    icalcomponent_add_property(e, icalproperty_new_dtend(next));
    const std::string summary = RemarkSummary(utf8);
    icalcomponent_add_property(e, icalproperty_new_summary(summary.c_str()));
    if (summary != utf8) icalcomponent_add_property(e, icalproperty_new_description(utf8.c_str()));
  } else {
    const int begin = (first_slot - 1) * kMinutesPerSlot;
    icalcomponent_add_property(e, icalproperty_new_dtstart(WallTime(date, begin, false)));
    icalcomponent_add_property(
        e, icalproperty_new_dtend(WallTime(date, begin + slot_count * kMinutesPerSlot, false)));
    icalcomponent_add_property(e, icalproperty_new_summary(utf8.c_str()));
  }
  icalcomponent_add_component(calendar.get(), e);
  char* written = icalcomponent_as_ical_string_r(calendar.get());
  std::string out = written ? written : "";
  icalmemory_free_buffer(written);
  return out;
}

// The same bytes as WriteThroughLibical, written directly, for the items
// whose every line is short enough to stand unfolded (every span, as a line
// of the day is short; most remarks fold). libical writes a TEXT value with
// a backslash before ',', ';' and '\\', a newline as "\\n", leaves out
// backspace, form feed and carriage return, and passes every other byte
// as it is; a content line of at most kUnfolded bytes stands as it is, a
// longer one is folded. Nothing (false) when some line would fold or a
// value falls outside what is written here, for libical to write it.
constexpr std::size_t kUnfolded = 72;

bool AppendText(std::string_view name, std::string_view value, std::string* out) {
  const std::size_t line = out->size();
  out->append(name);
  out->push_back(':');
  if (!AppendIcsText(value, out)) return false;
  if (out->size() - line > kUnfolded) return false;
  out->append("\r\n");
  return true;
}

void AppendDigits(int value, int width, std::string* out) {
  char digits[8];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out->append(digits, static_cast<std::size_t>(width));
}

// "YYYYMMDD" of the day number `date`.
void AppendDate(std::int32_t date, std::string* out) {
  AppendDigits(quendaro::YEAR_OF(date), 4, out);
  AppendDigits(quendaro::MONTH_OF(date), 2, out);
  AppendDigits(quendaro::DAY_OF(date), 2, out);
}

bool WriteDirectly(const std::string& uid, std::int32_t date, int first_slot, int slot_count,
                   const std::string& utf8, std::time_t stamp, std::string* out) {
  // The end's day is the next day at most, and still a day of the calendar.
  const int begin = (first_slot - 1) * kMinutesPerSlot;
  const int end = begin + slot_count * kMinutesPerSlot;
  const bool next_day = first_slot == 0 || end == kMinutesPerDay;
  if (date < quendaro::kFirstDaynum || date > quendaro::kLastDaynum ||
      (next_day && date == quendaro::kLastDaynum) || first_slot < 0 || first_slot > 48 ||
      (first_slot > 0 && (slot_count < 1 || end > kMinutesPerDay))) {
    return false;
  }
  std::tm utc{};
  if (::gmtime_r(&stamp, &utc) == nullptr || utc.tm_year + 1900 < 1000 ||
      utc.tm_year + 1900 > 9999) {
    return false;
  }
  out->reserve(320 + 2 * utf8.size());
  out->append("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n");
  static const std::string product = ProductId();
  if (!AppendText("PRODID", product, out)) return false;
  out->append("BEGIN:VEVENT\r\n");
  if (!AppendText("UID", uid, out)) return false;
  out->append("DTSTAMP:");
  AppendDigits(utc.tm_year + 1900, 4, out);
  AppendDigits(utc.tm_mon + 1, 2, out);
  AppendDigits(utc.tm_mday, 2, out);
  out->push_back('T');
  AppendDigits(utc.tm_hour, 2, out);
  AppendDigits(utc.tm_min, 2, out);
  AppendDigits(utc.tm_sec, 2, out);
  out->append("Z\r\n");
  if (first_slot == 0) {
    out->append("DTSTART;VALUE=DATE:");
    AppendDate(date, out);
    out->append("\r\nDTEND;VALUE=DATE:");
    AppendDate(date + 1, out);
    out->append("\r\n");
    const std::string summary = RemarkSummary(utf8);
    if (!AppendText("SUMMARY", summary, out)) return false;
    if (summary != utf8 && !AppendText("DESCRIPTION", utf8, out)) return false;
  } else {
    out->append("DTSTART:");
    AppendDate(date, out);
    out->push_back('T');
    AppendDigits(begin / 60, 2, out);
    AppendDigits(begin % 60, 2, out);
    out->append("00\r\nDTEND:");
    AppendDate(next_day ? date + 1 : date, out);
    out->push_back('T');
    AppendDigits(end % kMinutesPerDay / 60, 2, out);
    AppendDigits(end % 60, 2, out);
    out->append("00\r\n");
    if (!AppendText("SUMMARY", utf8, out)) return false;
  }
  out->append("END:VEVENT\r\nEND:VCALENDAR\r\n");
  out->shrink_to_fit();  // a batch holds thousands of these
  return true;
}

}  // namespace

bool AppendIcsText(std::string_view utf8, std::string* out) {
  for (const char c : utf8) {
    switch (c) {
      case '\0': return false;  // libical's value would end there
      case '\n': out->append("\\n"); break;
      case '\b': case '\f': case '\r': break;
      case ',': case ';': case '\\': out->push_back('\\'); out->push_back(c); break;
      default: out->push_back(c);
    }
  }
  return true;
}

std::string WriteVdirItem(const std::string& uid, std::int32_t date, int first_slot,
                          int slot_count, const std::string& text, std::time_t stamp) {
  const std::string utf8 = Cp437ToUtf8(text);
  std::string out;
  if (WriteDirectly(uid, date, first_slot, slot_count, utf8, stamp, &out)) return out;
  return WriteThroughLibical(uid, date, first_slot, slot_count, utf8, stamp);
}

std::string WriteVdirItemThroughLibical(const std::string& uid, std::int32_t date,
                                        int first_slot, int slot_count, const std::string& text,
                                        std::time_t stamp) {
  return WriteThroughLibical(uid, date, first_slot, slot_count, Cp437ToUtf8(text), stamp);
}

}  // namespace tools
