#include "tools/files/ics_items.h"

#include <optional>
#include <set>
#include <tuple>

#include "platform/local_time.h"
#include "shell/values.h"
#include "tools/files/ics_parser.h"

namespace tools {

namespace {

// A civil date and time of any year, as written in the file.
struct WallTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool operator<(const WallTime& o) const {
    return std::tie(year, month, day, hour, minute, second) <
           std::tie(o.year, o.month, o.day, o.hour, o.minute, o.second);
  }
  bool operator==(const WallTime&) const = default;
};

// How a date-time is to be read.
enum class Zone { kFloating, kUtc, kNamed };

struct Moment {
  WallTime wall;
  bool date_only = false;
  Zone zone = Zone::kFloating;
  std::string zone_name;
};

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1 January 1970 of a civil date, and back (any year).
long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
void CivilFromDays(long z, WallTime* t) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  t->day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t->month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t->year = static_cast<int>(yoe + era * 400 + (t->month <= 2));
}

bool Digits(std::string_view s, std::size_t at, std::size_t n, int* value) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *value = v;
  return true;
}

// "19900101", "19900101T073000", "19900101T073000Z".
bool ParseValue(std::string_view v, bool want_date, Moment* m) {
  WallTime& t = m->wall;
  if (!Digits(v, 0, 4, &t.year) || !Digits(v, 4, 2, &t.month) || !Digits(v, 6, 2, &t.day)) {
    return false;
  }
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysIn(t.year, t.month)) return false;
  if (v.size() == 8) {
    m->date_only = true;
    return true;
  }
  if (want_date || v.size() < 15 || v[8] != 'T' || !Digits(v, 9, 2, &t.hour) ||
      !Digits(v, 11, 2, &t.minute) || !Digits(v, 13, 2, &t.second)) {
    return false;
  }
  if (t.hour > 23 || t.minute > 59 || t.second > 60) return false;
  if (v.size() == 16 && v[15] == 'Z') {
    m->zone = Zone::kUtc;
    return true;
  }
  return v.size() == 15;
}

class Reader {
 public:
  explicit Reader(ImportInput* input) : in_(*input) {}

  void Calendar(const IcsComponent& calendar) {
    for (const IcsComponent& c : calendar.components) {
      if (c.name == "VEVENT") {
        Event(c);
      } else if (c.name == "VTODO" || c.name == "VJOURNAL") {
        Report(c.line, c.name + " is not an event; left out");
      }
      // VTIMEZONE and the like describe, they hold no appointments.
    }
  }

 private:
  void Report(int line, std::string what) { in_.reports.push_back({line, std::move(what)}); }
  void Error(int line, std::string what) { in_.errors.push_back({line, std::move(what)}); }

  bool ReadMoment(const IcsProperty& p, std::string_view value, Moment* m) {
    const std::string kind = p.Param("VALUE");
    if (!kind.empty() && kind != "DATE" && kind != "DATE-TIME") {
      Error(p.line, p.name + " has VALUE=" + kind + ", not DATE or DATE-TIME");
      return false;
    }
    if (!ParseValue(value, kind == "DATE", m) || (kind == "DATE-TIME" && m->date_only)) {
      Error(p.line, p.name + " is not a valid " + (kind == "DATE" ? "date" : "date or date-time") +
                        ": '" + std::string(value) + "'");
      return false;
    }
    const std::string tzid = p.Param("TZID");
    if (!tzid.empty() && m->zone == Zone::kFloating && !m->date_only) {
      m->zone = Zone::kNamed;
      m->zone_name = tzid;
    }
    return true;
  }

  // The local wall time of a moment; false (reported) when it cannot be had.
  bool ToLocal(const Moment& m, int line, WallTime* local) {
    *local = m.wall;
    if (m.date_only || m.zone == Zone::kFloating) return true;
    const platform::LocalDateTime wall{m.wall.year,   m.wall.month,  m.wall.day, m.wall.hour,
                                       m.wall.minute, m.wall.second, 0};
    std::optional<platform::LocalDateTime> converted;
    if (m.zone == Zone::kUtc) {
      converted = platform::LocalFromUtc(wall);
    } else {
      const std::string& name = m.zone_name;
      converted = platform::LocalFromZone(name, wall);
      if (!converted) {
        if (unknown_zones_.insert(name).second) {
          Report(line, "the time zone '" + name +
                           "' is not in this system's zone database; "
                           "its times are taken as local times");
        }
        return true;
      }
    }
    if (!converted) {
      Report(line, "the time cannot be turned into local time; left out");
      return false;
    }
    *local = {converted->year, converted->month,  converted->day,
              converted->hour, converted->minute, converted->second};
    return true;
  }

  void Event(const IcsComponent& e) {
    const IcsProperty* start = e.Find("DTSTART");
    if (start == nullptr) return Report(e.line, "an event without DTSTART; left out");
    Moment first;
    if (!ReadMoment(*start, start->value, &first)) return;
    const IcsProperty* status = e.Find("STATUS");
    if (status != nullptr && status->value == "CANCELLED") {
      return Report(e.line, "a cancelled event; left out");
    }
    const IcsProperty* summary_p = e.Find("SUMMARY");
    const IcsProperty* description_p = e.Find("DESCRIPTION");
    const int summary_line = summary_p ? summary_p->line : e.line;
    const int description_line = description_p ? description_p->line : e.line;
    const std::string summary =
        summary_p ? ImportText(UnescapeText(summary_p->value), summary_line, &in_.reports) : "";
    const std::string description = description_p ? ImportText(UnescapeText(description_p->value),
                                                               description_line, &in_.reports)
                                                  : "";

    if (const IcsProperty* end = e.Find("DTEND"); end != nullptr && first.date_only) {
      Moment last;
      if (!ReadMoment(*end, end->value, &last)) return;
      const long days = DaysFromCivil(last.wall.year, last.wall.month, last.wall.day) -
                        DaysFromCivil(first.wall.year, first.wall.month, first.wall.day);
      if (days > 1) {
        Report(end->line, "the all-day event lasts " + std::to_string(days) +
                              " days; it is put on its first day only");
      }
    }
    std::vector<Moment> occurrences{first};
    if (const IcsProperty* rule = e.Find("RRULE")) Expand(*rule, e, first, &occurrences);
    for (const Moment& m : occurrences) {
      WallTime local;
      if (!ToLocal(m, start->line, &local)) continue;
      const std::int32_t date = quendaro::DAYNUM_OF(local.month, local.day, local.year);
      if (date == 0) {
        Report(start->line, "the event falls on " + std::to_string(local.year) +
                                ", outside 1801-2099; left out");
        continue;
      }
      if (m.date_only) {
        std::string text = summary;
        if (!description.empty() && description != summary) {
          text = text.empty() ? description : text + ": " + description;
        }
        if (text.empty()) {
          Report(e.line, "an all-day event without text; left out");
        } else {
          in_.items.push_back({summary_p ? summary_line : description_line, date, 0, text});
        }
        continue;
      }
      const int slot = local.hour * 2 + (local.minute >= 30 ? 1 : 0) + 1;
      if (summary.empty()) {
        Report(e.line, "an event without SUMMARY; its half hour stays blank");
      } else {
        in_.items.push_back({summary_line, date, slot, summary});
      }
      if (!description.empty()) in_.items.push_back({description_line, date, 0, description});
    }
  }

  // The occurrences after the first, for the rule parts FREQ, INTERVAL,
  // COUNT and UNTIL; EXDATE takes occurrences out.
  void Expand(const IcsProperty& rule, const IcsComponent& e, const Moment& first,
              std::vector<Moment>* occurrences) {
    std::string freq;
    int interval = 1;
    long count = -1;
    std::optional<Moment> until;
    std::string unexpanded;
    std::string_view v = rule.value;
    while (!v.empty()) {
      const std::size_t semi = v.find(';');
      const std::string_view part = v.substr(0, semi);
      v = semi == std::string_view::npos ? "" : v.substr(semi + 1);
      const std::size_t eq = part.find('=');
      const std::string name(part.substr(0, eq));
      const std::string value(eq == std::string_view::npos ? "" : part.substr(eq + 1));
      int number = 0;
      const bool numeric = !value.empty() && value.size() <= 6 &&
                           Digits(value, 0, value.size(), &number) && number > 0;
      if (name == "FREQ") {
        freq = value;
      } else if (name == "INTERVAL" && numeric) {
        interval = number;
      } else if (name == "COUNT" && numeric) {
        count = number;
      } else if (name == "UNTIL") {
        Moment m;
        if (!ParseValue(value, false, &m)) {
          return Report(rule.line,
                        "the RRULE's UNTIL is not a date; only the first occurrence "
                        "is imported");
        }
        until = m;
      } else if (name == "WKST") {
      } else {
        unexpanded += (unexpanded.empty() ? "" : ", ") + name;
      }
    }
    if (freq != "DAILY" && freq != "WEEKLY" && freq != "MONTHLY" && freq != "YEARLY") {
      return Report(rule.line, "a recurrence of FREQ=" + freq +
                                   " is not expanded; only the first occurrence is imported");
    }
    if (!unexpanded.empty()) {
      return Report(rule.line, "the recurrence parts " + unexpanded +
                                   " are not expanded; only the first occurrence is imported");
    }
    std::set<WallTime> excluded;
    for (const IcsProperty& p : e.properties) {
      if (p.name != "EXDATE") continue;
      std::string_view list = p.value;
      while (!list.empty()) {
        const std::size_t comma = list.find(',');
        Moment m;
        if (ReadMoment(p, list.substr(0, comma), &m)) excluded.insert(m.wall);
        list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
      }
    }
    if (excluded.count(first.wall)) occurrences->clear();
    const WallTime& w = first.wall;
    long made = 1;
    for (long k = 1;; ++k) {
      if (count >= 0 && made >= count) return;
      Moment m = first;
      if (freq == "DAILY" || freq == "WEEKLY") {
        const long step = (freq == "DAILY" ? 1L : 7L) * interval * k;
        CivilFromDays(DaysFromCivil(w.year, w.month, w.day) + step, &m.wall);
      } else {
        const long months = (freq == "MONTHLY" ? 1L : 12L) * interval * k;
        const long index = w.month - 1 + months;
        m.wall.year = static_cast<int>(w.year + index / 12);
        m.wall.month = static_cast<int>(index % 12 + 1);
        if (m.wall.year > quendaro::YEAR_OF(quendaro::kLastDaynum)) {
          return Report(rule.line,
                        "the recurrence goes on past 2099; the occurrences up to "
                        "2099 are imported");
        }
        if (w.day > DaysIn(m.wall.year, m.wall.month)) continue;  // no such day: no occurrence
      }
      if (until && until->wall < m.wall) return;
      if (m.wall.year > quendaro::YEAR_OF(quendaro::kLastDaynum)) {
        return Report(rule.line,
                      "the recurrence goes on past 2099; the occurrences up to "
                      "2099 are imported");
      }
      ++made;
      if (excluded.count(m.wall)) continue;
      if (static_cast<int>(occurrences->size()) >= kMaxOccurrences) {
        return Report(rule.line, "the recurrence has more than " + std::to_string(kMaxOccurrences) +
                                     " occurrences; the first " + std::to_string(kMaxOccurrences) +
                                     " are imported");
      }
      occurrences->push_back(m);
    }
  }

  ImportInput& in_;
  std::set<std::string> unknown_zones_;
};

}  // namespace

ImportInput ReadIcsItems(std::string_view text) {
  ImportInput input;
  std::vector<IcsComponent> calendars;
  std::vector<IcsError> errors;
  if (!ParseIcs(text, &calendars, &errors)) {
    for (const IcsError& e : errors) input.errors.push_back({e.line, e.what});
    return input;
  }
  Reader reader(&input);
  for (const IcsComponent& calendar : calendars) reader.Calendar(calendar);
  if (!input.errors.empty()) {
    input.items.clear();
    input.reports.clear();
  }
  return input;
}

}  // namespace tools
