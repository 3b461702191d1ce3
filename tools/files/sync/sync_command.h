#pragma once
// The sync command: the file set and a vdir made alike, both ways.

#include <string>

#include "platform/devices.h"
#include "platform/files/file_services.h"
#include "tools/files/set/output.h"
#include "tools/files/sync/sync_decide.h"

namespace tools {

// Makes the file set and the vdir `vdir` alike, both ways, through the
// state file QUENDARO.SYN beside the set (sync_plan.h); with `dry_run` only
// says what it would do. Returns the exit status (set/output.h).
int RunSync(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
            const std::string& vdir, Prefer prefer, bool dry_run, Output* output);

}  // namespace tools
