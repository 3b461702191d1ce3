#include "tools/files/import/ics_recurrence.h"

#include "tools/files/import/ics_time.h"

namespace tools {

namespace {

bool Zoned(const icaltimetype& t) { return !t.is_date && t.zone != nullptr; }

IcsMomentKey DateKeyOf(const icaltimetype& t) {
  return {IcsKeyKind::kDate, CivilDays(t.year, t.month, t.day)};
}

}  // namespace

IcsMomentKey MomentKeyOf(const icaltimetype& t) {
  if (t.is_date) return DateKeyOf(t);
  return {Zoned(t) ? IcsKeyKind::kUtc : IcsKeyKind::kFloating, SecondsOf(t)};
}

bool ValidIcsTime(const icaltimetype& t) {
  if (icaltime_is_null_time(t) || t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 ||
      t.day < 1 || t.day > icaltime_days_in_month(t.month, t.year)) {
    return false;
  }
  return t.is_date || (t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 &&
                       t.second >= 0 && t.second <= 60);
}

IcsExpansion ExpandIcsEvent(icalcomponent* c, const icaltimetype& start,
                            const std::set<IcsMomentKey>& replaced, const IcsWindow& window) {
  IcsExpansion result;
  std::set<IcsMomentKey> excluded = replaced;
  std::set<IcsMomentKey> excluded_dates;
  for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
    const icaltimetype t = icalproperty_get_datetime_with_component(p, c);
    if (!ValidIcsTime(t)) {
      result.error = "an EXDATE is not a valid date or date-time";
      return result;
    }
    (t.is_date && !start.is_date ? excluded_dates : excluded).insert(MomentKeyOf(t));
  }
  auto days = [](const icaltimetype& t) { return CivilDays(t.year, t.month, t.day); };
  std::set<IcsMomentKey> seen;
  long looked = 0, skipped = 0;
  // The first occurrence is the event itself; the limits are those of the
  // ones a recurrence adds.
  auto take = [&](const icaltimetype& t, const icaltimetype& end, bool first) {
    if (!seen.insert(MomentKeyOf(t)).second) return true;
    const bool before = days(t) < window.from_days;
    if (!first) {
      if (before) {
        if (++skipped > window.max_skipped) {
          result.at_limit = true;
          return false;
        }
      } else {
        if (++looked >= window.max_occurrences || (window.budget && *window.budget <= 0)) {
          result.at_limit = true;
          return false;
        }
        if (window.budget) --*window.budget;
      }
    }
    if (!before && !excluded.count(MomentKeyOf(t)) && !excluded_dates.count(DateKeyOf(t))) {
      result.occurrences.push_back({t, end});
    }
    return true;
  };
  take(start, icaltime_null_time(), true);
  for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p;
       p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY)) {
    const icalrecurrencetype rule = icalproperty_get_rrule(p);
    icalrecur_iterator* it = icalrecur_iterator_new(rule, start);
    if (it == nullptr) {
      ++result.rules_not_expanded;
      continue;
    }
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
         t = icalrecur_iterator_next(it)) {
      if (days(t) > window.to_days) {
        result.past_window = true;
        break;
      }
      if (!take(t, icaltime_null_time(), false)) break;
    }
    icalrecur_iterator_free(it);
  }
  for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
    const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
    icaltimetype t = rdate.time;
    icaltimetype end = icaltime_null_time();
    if (icaltime_is_null_time(t)) {
      t = rdate.period.start;
      end = icalperiodtype_is_null_period(rdate.period) ? end
            : icaltime_is_null_time(rdate.period.end)   ? icaltime_add(t, rdate.period.duration)
                                                        : rdate.period.end;
    }
    // An RDATE's zone is named on the RDATE itself.
    if (icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER) != nullptr) {
      const icaltimetype zoned = icalproperty_get_datetime_with_component(p, c);
      if (!icaltime_is_null_time(zoned) && zoned.zone) {
        t.zone = zoned.zone;
        if (!icaltime_is_null_time(end)) end.zone = zoned.zone;
      }
    }
    if (!ValidIcsTime(t)) {
      result = {};
      result.error = "an RDATE is not a valid date, date-time or period";
      return result;
    }
    if (days(t) > window.to_days) {
      result.past_window = true;
      continue;
    }
    if (!take(t, end, false)) break;
  }
  return result;
}

}  // namespace tools
