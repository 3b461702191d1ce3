#pragma once
// The items of an iCalendar file, read with libical after the file has
// passed the checks of ics_outline.h: each VEVENT, with the overrides of its
// occurrences, as ics_reader.h places it; VTODO, VJOURNAL and VFREEBUSY are
// reported as left out; VTIMEZONE and the like only describe. Any error
// leaves no items: an import is all or nothing.

#include <string>
#include <string_view>

#include "tools/files/import/import_items.h"

namespace tools {

// `identity` is the set's own (event_uid.h); empty when it has none.
// A calendar of many events none of which recurs is read on up to `threads`
// cores (0: as many as the machine has, at most kIcsMaxThreads), each
// reading a run of its events; the runs are put together in file order, so
// that the result is the same as one core's. A calendar with a recurrence is
// read on one core, as its series share the import's total of occurrences
// in file order.
inline constexpr int kIcsMaxThreads = 8;
ImportInput ReadIcsItems(std::string_view text, const std::string& identity, int threads = 0);

}  // namespace tools
