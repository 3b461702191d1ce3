#pragma once
// The occurrences of a recurring event as RFC 5545 asks: its DTSTART, each
// RRULE (with an inclusive UNTIL), each RDATE (a date, a date-time or a
// period, in the RDATE's own zone), less the EXDATEs (a date-only EXDATE
// takes out every occurrence on that date) and the occurrences that a
// RECURRENCE-ID override stands for. Import places every one of them; sync
// lists those within its window. One set of rules for both, so that a
// series reads the same wherever it comes in.

#include <libical/ical.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// A key that names the same moment however it is written: the UTC time of
// a zoned time, the wall time of a floating one, the date of a date.
enum class IcsKeyKind : char { kDate, kFloating, kUtc };
using IcsMomentKey = std::pair<IcsKeyKind, std::int64_t>;
IcsMomentKey MomentKeyOf(const icaltimetype& t);

// A date or date-time whose fields libical's conversions can take.
bool ValidIcsTime(const icaltimetype& t);

// One occurrence: where it starts and, for one that an RDATE period gives,
// where it ends (null: as long as the event).
struct IcsOccurrence {
  icaltimetype start;
  icaltimetype end;
};

// Which occurrences are wanted: those whose start, as written (its own date
// in its own zone), falls on the civil days from_days..to_days (ics_time.h).
// An RRULE ends at its first occurrence past to_days; an RDATE past it is
// passed over. At most max_occurrences from from_days on are looked at
// (those taken out included) and each takes one from *budget when one is
// given; at most max_skipped occurrences before from_days are stepped over.
// DTSTART itself is taken unless it lies before from_days, wherever it
// falls after to_days: the caller tells it.
struct IcsWindow {
  std::int64_t from_days = std::numeric_limits<std::int64_t>::min();
  std::int64_t to_days = std::numeric_limits<std::int64_t>::max();
  int max_occurrences = std::numeric_limits<int>::max();
  long max_skipped = std::numeric_limits<long>::max();
  long* budget = nullptr;
};

struct IcsExpansion {
  std::vector<IcsOccurrence> occurrences;  // in the order found: DTSTART, RRULEs, RDATEs
  bool past_window = false;    // a rule went on past to_days
  bool at_limit = false;       // cut at max_occurrences, max_skipped or the budget
  int rules_not_expanded = 0;  // RRULEs that libical cannot iterate (only DTSTART stands)
  std::string error;           // an EXDATE or RDATE that is no valid time; then nothing else
};

// The occurrences of `event` (its DTSTART `start`, read with its zone) but
// those `replaced` names (the RECURRENCE-IDs of its overrides).
IcsExpansion ExpandIcsEvent(icalcomponent* event, const icaltimetype& start,
                            const std::set<IcsMomentKey>& replaced, const IcsWindow& window);

}  // namespace tools
