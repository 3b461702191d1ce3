#pragma once
// The vdir's side of a sync carried out (sync_command.cc, after the intent
// and the days): the files of the plan written a batch at a time as its
// spool gives them, in place order, each entry then taking the size,
// digest, time and inode of its file as written, so that the next run
// knows the file without reading it. Nothing is held but a batch.
//
// The files of series go first, each written once with every change of
// its occurrences put into it one after another; then the other files, in
// batches of kSyncWriteBatch (each file to a temporary name, one flush of
// the file system for the batch, then the renames: Vdir::Write).

#include <ctime>
#include <functional>
#include <string>

#include "tools/files/sync/sync_plan.h"
#include "tools/files/sync/vdir.h"

namespace tools {

// Files written at a time, their bytes held until they are renamed into
// place (a few hundred bytes each: about 5 MiB).
inline constexpr std::size_t kSyncWriteBatch = 16384;

// Writes the files of `plan.spool`, stamped `now`, and gives every entry
// of it, as it now stands, to `done` in the same order. `say` gets the
// line that tells of each file sent once it is written, `step` "files"
// after each batch. False with `why` at the first failure.
bool WriteSyncFiles(SyncPlan& plan, Vdir& vdir, std::time_t now, StateSpool* done,
                    const std::function<void(const std::string& line)>& say,
                    const std::function<void(const char* step)>& step, std::string* why);

// The lines that tell of each file `plan.spool` would send, in its order.
bool SaySyncFiles(SyncPlan& plan, const std::function<void(const std::string& line)>& say);

}  // namespace tools
