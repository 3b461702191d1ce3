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
ImportInput ReadIcsItems(std::string_view text, const std::string& identity);

}  // namespace tools
