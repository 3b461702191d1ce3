#pragma once
// The steps of a sync on the disk besides the saving of the days, which
// sync_command.cc carries out in their order (sync_intent.h): the vdir's
// files written from the plan, and the recovery of a run cut short.
//
// Writing (sync_files_write.cc):
//   The vdir's side of a sync carried out (sync_command.cc, after the intent
//   and the days): the files of the plan written a batch at a time as its
//   spool gives them, in place order, each entry then taking the size,
//   digest, time and inode of its file as written, so that the next run
//   knows the file without reading it. Nothing is held but a batch.
//
//   The files of series go first, each written once with every change of
//   its occurrences put into it one after another; then the other files, in
//   batches of kSyncWriteBatch (each file to a temporary name, one flush of
//   the file system for the batch, then the renames: Vdir::Write).
//
// Recovery (sync_recover.cc):
//   The next run's part of a sync cut short (the order of the work:
//   sync_intent.h): the intent it left resolved into the state, each of its
//   items taken as the intent says where its side holds it so (the days hold
//   the item there, the file holds its value, or it is gone as it was to go),
//   as the state had it where not; that state written, the intent removed.
//
//   An intent of the present form is resolved as a stream, a chunk of the
//   days at a time, beside the state's stream: nothing held but a chunk's
//   records and the state's entries of its days. One of the earlier form is
//   read and resolved whole, with the state, once.

#include <ctime>
#include <functional>
#include <string>

#include "tools/files/set/file_set_save.h"
#include "tools/files/sync/sync_plan.h"
#include "tools/files/sync/sync_state_io.h"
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

// Finishes what a run cut short left at `intent_path` (nothing when there
// is none): the state file at `state_path` (which `stream` reads) written
// again with the intent resolved into it and `stream` opened on it again,
// and the intent removed; with `dry_run` the resolved state is only held
// by `stream`. `identity` is the set's. `step` is told "recovered". False
// with `why` when the intent cannot be read or is not whole ("... is
// damaged ...; nothing changed"), or a write fails.
bool Recover(const std::string& intent_path, const std::string& state_path, const Vdir& vdir,
             SoundSet& set, bool dry_run, const std::string& identity, SyncStateStream* stream,
             const std::function<void(const char*)>& step, std::string* why);

}  // namespace tools
