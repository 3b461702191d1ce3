#pragma once
// The items of an iCalendar file, read with libical after the file has
// passed the checks of ics_outline.h: each VEVENT, with the overrides of its
// occurrences, as ics_reader.h places it; VTODO, VJOURNAL and VFREEBUSY are
// reported as left out; VTIMEZONE and the like only describe. Any error
// leaves no items: an import is all or nothing.
//
// The file is read twice (or once: see ReadIcsStream), a piece at a time, so that memory stays near the
// size of one event (and of the file's time zones and overrides) whatever
// the file holds: once to check it and to gather its time zones and the
// overrides of its series (a VTIMEZONE may come after the events that use
// it, an override before its series), then to read its events in file
// order, handing each event's items on as they are made. The items and
// reports are the same as if the whole file were in memory: in each
// calendar the series in file order, each followed by its overrides, then
// the overrides whose series the file lacks.

#include <functional>
#include <string>
#include <string_view>

#include "tools/files/import/ics_source.h"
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

// The same, from `source`, each item going to `item` in the order above
// instead of into the result's items. With errors (the result's errors),
// the items already handed on are to be dropped; a read of the source that
// fails gives the error "cannot read the file". A file whose time zones
// come before its events and that overrides no occurrence is read once, its
// events with the checks; when the first reading finds otherwise, it calls
// `restart`, after which the items handed on so far are to be dropped, and
// the events come again from the second reading.
using IcsItemSink = std::function<void(ImportItem&& item)>;
ImportInput ReadIcsStream(IcsSource& source, const std::string& identity, int threads,
                          const IcsItemSink& item, const std::function<void()>& restart);

}  // namespace tools
