#pragma once
// The sync command: the file set and a vdir made alike, both ways.

#include <functional>
#include <string>

#include "platform/devices.h"
#include "platform/files/file_services.h"
#include "tools/files/set/output.h"
#include "tools/files/sync/sync_decide.h"

namespace tools {

// Makes the file set and the vdir `vdir` alike, both ways, through the
// state file QUENDARO.SYN beside the set (sync_plan.h); with `dry_run` only
// says what it would do. Returns the exit status (set/output.h).
// The vdir's series are shown on their days from `horizon` / 2 days before
// today to `horizon` days after.
inline constexpr int kSyncHorizon = 730;
int RunSync(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
            const std::string& vdir, Prefer prefer, bool dry_run, Output* output,
            int horizon = kSyncHorizon);

// The same, telling `step` of each step done on disk, in order: "intent",
// "days", "files" (for each batch), "remove" (for each file), "flush",
// "state", "done", and "recovered" when a cut run's intent was resolved
// (so that a test can cut the run short after any of them).
int RunSync(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
            const std::string& vdir, Prefer prefer, bool dry_run, Output* output,
            const std::function<void(const char* step)>& step, int horizon = kSyncHorizon);

}  // namespace tools
