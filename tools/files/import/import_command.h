#pragma once
// The import command: an iCalendar file or a JSON export of days into the
// file set, as one batch.

#include <string>

#include "platform/devices.h"
#include "platform/files/file_services.h"
#include "tools/files/import/import_items.h"
#include "tools/files/set/output.h"

namespace tools {

// Puts the events of an iCalendar file (or the days of a JSON export) into
// the file set through the day sheet's operations; with `dry_run` only says
// what it would change. `clash` settles a half hour that holds other text.
// Returns the exit status (set/output.h).
int RunImport(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
              const std::string& path, bool dry_run, Output* output, Clash clash = Clash::kReport);

}  // namespace tools
