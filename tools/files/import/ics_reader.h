#pragma once
// One event of an iCalendar file, as libical has read it, turned into what
// the calendar can hold: the half hours it fills and the remark it adds,
// and a report of everything that does not land exactly as it stands.
//
// Times: a floating time stays as it is written; a UTC time, or one with a
// TZID (described by a VTIMEZONE of the file, or else found in the system's
// zone database) becomes the local time of this machine (TZ, or the system
// zone), as the calendar shows it.
//
// A timed event fills every half hour it touches on the day it starts:
// 13:00-17:00 fills the eight half hours from 13:00 to 16:30, which the
// calendar and its exports read back as the one event it was. A start or
// end off the half hour is put on it (reported, "moved"); an event that goes
// on past midnight keeps its first day up to midnight ("first day only"),
// and so does an all-day event of several days, whose text goes into the
// remark of its first day. A DESCRIPTION goes into the day's remark.
// A LOCATION follows the text it belongs to after " @ ": in the remark of an
// all-day event, and in the remark piece of a timed event (its DESCRIPTION,
// or else its SUMMARY, then the place), as the line has no room for it.
// A property that describes the event and lands nowhere (URL, ATTENDEE,
// ORGANIZER, CATEGORIES, ATTACH, COMMENT, X-..., any other) is counted per
// name and reported once per import; only the file's bookkeeping (DTSTAMP,
// CREATED, LAST-MODIFIED, SEQUENCE, TRANSP, STATUS other than CANCELLED) is
// passed over without a word.
//
// A recurrence is expanded as RFC 5545 asks (RRULE with an inclusive UNTIL,
// RDATE, EXDATE, and RECURRENCE-ID overrides that replace or cancel one
// occurrence), up to kMaxOccurrences per series, within 1801-2099.

#include <libical/ical.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/files/import/ics_outline.h"
#include "tools/files/import/import_items.h"

namespace tools {

inline constexpr int kMaxOccurrences = 3660;           // ten years of a daily event
inline constexpr long kMaxImportOccurrences = 200000;  // of all series of one import together

// A parsed libical component owned here, freed with all it contains.
struct IcsComponentFree {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using IcsComponent = std::unique_ptr<icalcomponent, IcsComponentFree>;

struct IcsComponentAt {
  icalcomponent* component = nullptr;
  int line = 0;    // of its BEGIN; 0 when not known
  IcsLeads leads;  // as the text has them (ics_outline.h)
};

// An event and the overrides of its occurrences: the VEVENTs of the same
// UID that carry a RECURRENCE-ID.
struct IcsEventSource {
  IcsComponentAt event;
  std::vector<IcsComponentAt> overrides;
};

// What one import has seen of a kind that is told once for the whole run.
struct IcsOnce {
  int line = 0;    // of the first event
  int events = 0;  // that have it
};

struct IcsReadContext {
  std::string identity;  // the set's own (event_uid.h): its UIDs update what they name
  long occurrences_left = kMaxImportOccurrences;
  std::map<std::string, IcsOnce> not_kept;       // by property name
  std::map<std::string, IcsOnce> unknown_zones;  // by TZID
};

// The reports of what `context` has counted once for the run, one per
// property name and per unknown zone.
void AddRunReports(const IcsReadContext& context, ImportInput* out);

// Adds the items and reports of one event to `out`, the reports tagged with
// `event_number` so that they can be told once per event; a value the event
// cannot be read without (a DTSTART that is no date, a property libical
// could not parse) goes to out->errors.
void ReadIcsEvent(const IcsEventSource& source, int event_number, IcsReadContext& context,
                  ImportInput* out);

}  // namespace tools
