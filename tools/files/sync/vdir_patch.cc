#include "tools/files/sync/vdir_patch.h"

#include <libical/ical.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "shell/values.h"
#include "storage/data_format.h"
#include "tools/files/import/ics_outline.h"
#include "tools/files/import/ics_reader.h"
#include "tools/files/set/text_code.h"
#include "tools/files/sync/vdir_item.h"

namespace tools {

namespace {

constexpr std::size_t kFoldAt = 75;

std::string TrimmedRight(std::string text) {
  const std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

// The text as the day takes it: cut to the room of a line or the remark.
std::string AsPlaced(std::string text, int first_slot) {
  const std::size_t room = first_slot == 0 ? storage::kRemarkLength : storage::kLineLength;
  if (text.size() > room) text.resize(room);
  return TrimmedRight(std::move(text));
}

// An RFC 5545 TEXT value (the text of a day, which holds no control
// character once in UTF-8).
std::string Escaped(const std::string& utf8) {
  std::string out;
  AppendIcsText(utf8, &out);
  return out;
}

// A content line folded at 75 octets, never inside a UTF-8 character.
std::string Folded(const std::string& line, const std::string& eol) {
  std::string out;
  std::size_t at = 0;
  std::size_t room = kFoldAt;
  while (line.size() - at > room) {
    std::size_t cut = at + room;
    while (cut > at + 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out += line.substr(at, cut - at) + eol + " ";
    at = cut;
    room = kFoldAt - 1;
  }
  return out + line.substr(at) + eol;
}

std::string Digits(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

std::string DateTimeText(const icaltimetype& t, bool utc) {
  return Digits(t.year, 4) + Digits(t.month, 2) + Digits(t.day, 2) + "T" + Digits(t.hour, 2) +
         Digits(t.minute, 2) + Digits(t.second, 2) + (utc ? "Z" : "");
}

// The moment that reads `minutes` after the midnight of `date` on this
// machine's clock, in UTC.
icaltimetype UtcOfLocal(std::int32_t date, int minutes) {
  std::tm tm{};
  tm.tm_year = quendaro::YEAR_OF(date) - 1900;
  tm.tm_mon = quendaro::MONTH_OF(date) - 1;
  tm.tm_mday = quendaro::DAY_OF(date);
  tm.tm_min = minutes;
  tm.tm_isdst = -1;
  const std::time_t moment = std::mktime(&tm);
  std::tm utc{};
  gmtime_r(&moment, &utc);
  icaltimetype t = icaltime_null_time();
  t.year = utc.tm_year + 1900;
  t.month = utc.tm_mon + 1;
  t.day = utc.tm_mday;
  t.hour = utc.tm_hour;
  t.minute = utc.tm_min;
  t.second = utc.tm_sec;
  t.zone = icaltimezone_get_utc_timezone();
  return t;
}

// The new value of a DTSTART or DTEND at `minutes` after the midnight of
// `date` (local), in the form the property `p` has: its parameters kept,
// floating, UTC or in its zone.
std::string TimeLine(const char* name, icalproperty* p, icalcomponent* event, std::int32_t date,
                     int minutes) {
  icaltimetype old = icaltime_null_time();
  std::string params;
  if (p != nullptr) {
    old = icalproperty_get_datetime_with_component(p, event);
    for (icalparameter* q = icalproperty_get_first_parameter(p, ICAL_ANY_PARAMETER); q != nullptr;
         q = icalproperty_get_next_parameter(p, ICAL_ANY_PARAMETER)) {
      if (icalparameter_isa(q) == ICAL_VALUE_PARAMETER) continue;  // a DATE-TIME now
      char* text = icalparameter_as_ical_string_r(q);
      params += std::string(";") + (text ? text : "");
      icalmemory_free_buffer(text);
    }
  }
  if (old.zone == nullptr || old.is_date) {
    // Floating (or a date, now a time of day): the wall time as it reads here.
    icaltimetype t = icaltime_null_time();
    t.year = quendaro::YEAR_OF(date);
    t.month = quendaro::MONTH_OF(date);
    t.day = quendaro::DAY_OF(date);
    icaltime_adjust(&t, 0, 0, minutes, 0);
    return std::string(name) + params + ":" + DateTimeText(t, false);
  }
  icaltimetype t = UtcOfLocal(date, minutes);
  if (icaltime_is_utc(old)) return std::string(name) + params + ":" + DateTimeText(t, true);
  icaltimezone_convert_time(&t, icaltimezone_get_utc_timezone(),
                            const_cast<icaltimezone*>(old.zone));
  return std::string(name) + params + ":" + DateTimeText(t, false);
}

// A logical content line of the main event: where it lies in the text
// (folds and line end included) and its property name, upper case.
struct ContentLine {
  std::size_t begin = 0, end = 0;
  std::string name;
  int depth = 0;  // 1: a property of the event itself
};

std::vector<ContentLine> LinesOf(std::string_view text, std::size_t begin, std::size_t end) {
  std::vector<ContentLine> lines;
  int depth = 0;
  std::size_t at = begin;
  while (at < end) {
    ContentLine line;
    line.begin = at;
    std::size_t next = text.find('\n', at);
    next = next == std::string_view::npos || next >= end ? end : next + 1;
    while (next < end && (text[next] == ' ' || text[next] == '\t')) {
      const std::size_t more = text.find('\n', next);
      next = more == std::string_view::npos || more >= end ? end : more + 1;
    }
    line.end = next;
    std::size_t n = at;
    while (n < next && text[n] != ':' && text[n] != ';' && text[n] != '\r' && text[n] != '\n') {
      const char c = text[n];
      line.name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      ++n;
    }
    if (line.name == "END") --depth;
    line.depth = depth;
    if (line.name == "BEGIN") ++depth;
    lines.push_back(std::move(line));
    at = next;
  }
  return lines;
}

// The moment `key` ("U...Z", "F...", "D...") written as the value of a
// property named `name` in the form of the series' DTSTART `start`.
std::string MomentLine(const char* name, const std::string& key, icalproperty* start,
                       icalcomponent* event) {
  const std::string value = key.substr(1);
  if (key[0] == 'D') return std::string(name) + ";VALUE=DATE:" + value;
  if (key[0] == 'F') return std::string(name) + ":" + value;
  const icaltimetype old = icalproperty_get_datetime_with_component(start, event);
  if (old.zone == nullptr || icaltime_is_utc(old)) return std::string(name) + ":" + value;
  icaltimetype t = icaltime_from_string(value.c_str());
  t.zone = icaltimezone_get_utc_timezone();
  icaltimezone_convert_time(&t, icaltimezone_get_utc_timezone(),
                            const_cast<icaltimezone*>(old.zone));
  icalparameter* tzid = icalproperty_get_first_parameter(start, ICAL_TZID_PARAMETER);
  const char* zone = tzid ? icalparameter_get_tzid(tzid) : nullptr;
  return std::string(name) + ";TZID=" + (zone ? zone : "") + ":" + DateTimeText(t, false);
}

std::string MomentKeyOf(const icaltimetype& t) {
  if (t.is_date) return "D" + std::string(icaltime_as_ical_string(t));
  if (t.zone == nullptr) return "F" + std::string(icaltime_as_ical_string(t));
  return "U" + std::string(icaltime_as_ical_string(
                   icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone())));
}

}  // namespace

bool PatchVdirOccurrence(std::string_view ics, const std::string& key, const ItemValue* value,
                         std::time_t stamp, std::string* out, std::string* why) {
  VdirEvent series;
  if (!ReadVdirItem(ics, &series, why) || !series.recurs || key.size() < 2) {
    if (why->empty()) *why = "it is not a series";
    return false;
  }
  IcsOutline outline;
  std::vector<IcsError> errors;
  if (!CheckIcs(ics, &outline, &errors)) {
    *why = "it is not iCalendar";
    return false;
  }
  const std::string whole(ics);
  IcsComponent calendar(icalparser_parse_string(whole.c_str()));
  icalcomponent* root = calendar.get();
  if (root != nullptr && icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
    root = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
  }
  // The series' VEVENT and the override of `key`, in the text and parsed;
  // the components of the parse come in the order of the outline's.
  const IcsOutlineEntry* main = nullptr;
  const IcsOutlineEntry* override_at = nullptr;
  icalcomponent* event = nullptr;
  icalcomponent* override_event = nullptr;
  std::vector<icalcomponent*> parsed;
  for (icalcomponent* c = root ? icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT)
                               : nullptr;
       c != nullptr; c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
    parsed.push_back(c);
  }
  std::size_t n = 0;
  for (const auto& cal : outline.calendars) {
    for (const IcsOutlineEntry& entry : cal) {
      if (entry.name != "VEVENT") continue;
      icalcomponent* c = n < parsed.size() ? parsed[n] : nullptr;
      ++n;
      if (c == nullptr) continue;
      const char* uid = icalcomponent_get_uid(c);
      if (uid == nullptr || series.uid != uid) continue;
      icalproperty* id = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
      if (id == nullptr && main == nullptr) {
        main = &entry;
        event = c;
      } else if (id != nullptr &&
                 MomentKeyOf(icalproperty_get_datetime_with_component(id, c)) == key) {
        override_at = &entry;
        override_event = c;
      }
    }
  }
  if (main == nullptr || event == nullptr) {
    *why = "it holds no series";
    return false;
  }
  icalproperty* start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
  const std::string eol = ics.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  icaltimetype moment = icaltime_from_timet_with_zone(stamp, 0, icaltimezone_get_utc_timezone());
  const std::string stamp_text = DateTimeText(moment, true);

  if (value == nullptr) {
    // Taken out: an EXDATE before the series' END, its override gone.
    std::string result;
    std::size_t at = 0;
    const std::string exdate = Folded(MomentLine("EXDATE", key, start, event), eol);
    const std::string modified = Folded("LAST-MODIFIED:" + stamp_text, eol);
    for (const ContentLine& line : LinesOf(whole, main->begin, main->end)) {
      if (line.depth == 1 && line.name == "LAST-MODIFIED") {
        result.append(whole, at, line.begin - at);
        at = line.end;
        continue;
      }
      if (line.depth == 0 && line.name == "END") {
        result.append(whole, at, line.begin - at);
        result += exdate + modified;
        at = line.begin;
      }
    }
    if (override_at != nullptr && override_at->begin > main->end) {
      result.append(whole, at, override_at->begin - at);
      at = override_at->end;
    }
    result.append(whole, at, std::string::npos);
    *out = std::move(result);
    return true;
  }

  if (override_at != nullptr) {
    // Its own VEVENT: patched as any event is, in its place in the file.
    const std::string piece = whole.substr(override_at->begin, override_at->end - override_at->begin);
    const std::string alone = "BEGIN:VCALENDAR" + eol + "VERSION:2.0" + eol + piece +
                              "END:VCALENDAR" + eol;
    (void)override_event;
    std::string patched;
    bool changed = false;
    ItemValue plain = *value;
    plain.text_only = false;
    if (!PatchVdirItem(alone, plain, stamp, &patched, &changed, why)) return false;
    const std::size_t from = patched.find("BEGIN:VEVENT");
    const std::size_t to = patched.rfind("END:VCALENDAR");
    *out = whole.substr(0, override_at->begin) + patched.substr(from, to - from) +
           whole.substr(override_at->end);
    return true;
  }
  // A new override after the series' VEVENT: a copy of it (its ATTENDEEs,
  // LOCATION, alarms, X- properties: what the occurrence had), without its
  // recurrence, with the occurrence's RECURRENCE-ID and the new times and
  // text.
  const int begin = (value->first_slot - 1) * 30;
  std::string fresh = MomentLine("RECURRENCE-ID", key, start, event) + "\n";
  fresh += "DTSTAMP:" + stamp_text + "\n";
  if (value->first_slot == 0) {
    fresh += MomentLine("DTSTART", key, start, event) + "\n";
  } else {
    fresh += TimeLine("DTSTART", start, event, value->date, begin) + "\n";
    fresh += TimeLine("DTEND", start, event, value->date, begin + value->slot_count * 30) + "\n";
  }
  fresh += "SUMMARY:" + Escaped(Cp437ToUtf8(value->text)) + "\n";
  std::string added;
  static const char* const kReplaced[] = {"RRULE",   "RDATE",    "EXDATE",        "EXRULE",
                                          "DTSTART", "DTEND",    "DURATION",      "SUMMARY",
                                          "DTSTAMP", "RECURRENCE-ID", "LAST-MODIFIED"};
  for (const ContentLine& line : LinesOf(whole, main->begin, main->end)) {
    bool replaced = false;
    for (const char* name : kReplaced) replaced = replaced || (line.depth == 1 && line.name == name);
    if (replaced) continue;
    added.append(whole, line.begin, line.end - line.begin);
    if (line.depth == 0 && line.name == "BEGIN") {
      std::size_t at = 0;
      while (at < fresh.size()) {
        const std::size_t end = fresh.find('\n', at);
        added += Folded(fresh.substr(at, end - at), eol);
        at = end + 1;
      }
    }
  }
  if (!added.empty() && added.back() != '\n') added += eol;
  *out = whole.substr(0, main->end) + added + whole.substr(main->end);
  return true;
}

bool PatchVdirItem(std::string_view ics, const ItemValue& value, std::time_t stamp,
                   std::string* out, bool* changed, std::string* why) {
  *changed = false;
  VdirEvent now;
  if (!ReadVdirItem(ics, &now, why)) return false;
  IcsOutline outline;
  std::vector<IcsError> errors;
  if (!CheckIcs(ics, &outline, &errors)) {
    *why = "it is not iCalendar";
    return false;
  }
  const IcsOutlineEntry* main = nullptr;
  for (const auto& calendar : outline.calendars) {
    for (const IcsOutlineEntry& entry : calendar) {
      if (entry.name == "VEVENT" && !entry.recurrence_id && main == nullptr) main = &entry;
    }
  }
  const std::string whole(ics);
  IcsComponent calendar(icalparser_parse_string(whole.c_str()));
  icalcomponent* root = calendar.get();
  if (root != nullptr && icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
    root = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
  }
  icalcomponent* event = nullptr;
  for (icalcomponent* c = root ? icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT)
                               : nullptr;
       c != nullptr; c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
    if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) == nullptr) {
      event = c;
      break;
    }
  }
  if (main == nullptr || event == nullptr) {
    *why = "it holds no event";
    return false;
  }

  const bool text_changed =
      value.text_only ? TrimmedRight(now.text) != value.text
                      : AsPlaced(now.text, now.first_slot) != value.text;
  const bool time_changed = !value.text_only && value.first_slot != 0 &&
                            (now.date != value.date ||
                                                      now.first_slot != value.first_slot ||
                                                      now.slot_count != value.slot_count);
  if (!text_changed && !time_changed) {
    *out = whole;
    return true;
  }
  *changed = true;
  const std::string eol = ics.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  const std::string utf8 = Cp437ToUtf8(value.text);
  // The replacement of each property changed here; an empty one drops it.
  std::vector<std::pair<std::string, std::string>> put;
  if (text_changed) {
    if (now.first_slot == 0) {
      const std::string summary = RemarkSummary(utf8);
      put.emplace_back("SUMMARY", "SUMMARY:" + Escaped(summary));
      put.emplace_back("DESCRIPTION", summary == utf8 ? "" : "DESCRIPTION:" + Escaped(utf8));
    } else {
      put.emplace_back("SUMMARY", "SUMMARY:" + Escaped(utf8));
    }
  }
  if (time_changed) {
    const int begin = (value.first_slot - 1) * 30;
    icalproperty* start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    icalproperty* end = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY);
    put.emplace_back("DTSTART", TimeLine("DTSTART", start, event, value.date, begin));
    put.emplace_back("DTEND", TimeLine("DTEND", end ? end : start, event, value.date,
                                       begin + value.slot_count * 30));
    put.emplace_back("DURATION", "");
    const icalproperty* sequence = icalcomponent_get_first_property(event, ICAL_SEQUENCE_PROPERTY);
    const int next = sequence ? icalproperty_get_sequence(sequence) + 1 : 1;
    put.emplace_back("SEQUENCE", "SEQUENCE:" + std::to_string(next));
  }
  icaltimetype moment = icaltime_from_timet_with_zone(stamp, 0, icaltimezone_get_utc_timezone());
  put.emplace_back("DTSTAMP", "DTSTAMP:" + DateTimeText(moment, true));
  put.emplace_back("LAST-MODIFIED", "LAST-MODIFIED:" + DateTimeText(moment, true));

  std::vector<bool> done(put.size(), false);
  std::string result = whole.substr(0, main->begin);
  for (const ContentLine& line : LinesOf(whole, main->begin, main->end)) {
    bool replaced = false;
    if (line.depth == 1) {
      for (std::size_t i = 0; i < put.size(); ++i) {
        if (line.name != put[i].first) continue;
        if (!done[i] && !put[i].second.empty()) result += Folded(put[i].second, eol);
        done[i] = true;  // a second one of the name goes
        replaced = true;
      }
    }
    if (line.depth == 0 && line.name == "END") {  // the event's own END: what it lacked goes before
      for (std::size_t i = 0; i < put.size(); ++i) {
        if (!done[i] && !put[i].second.empty()) result += Folded(put[i].second, eol);
        done[i] = true;
      }
    }
    if (!replaced) result.append(whole, line.begin, line.end - line.begin);
  }
  result.append(whole, main->end, std::string::npos);
  *out = std::move(result);
  return true;
}

}  // namespace tools
