#pragma once
// The next run's part of a sync cut short (the order of the work:
// sync_intent.h): the intent it left resolved into the state, each of its
// items taken as the intent says where its side holds it so (the days hold
// the item there, the file holds its value, or it is gone as it was to go),
// as the state had it where not; that state written, the intent removed.
//
// An intent of the present form is resolved as a stream, a chunk of the
// days at a time, beside the state's stream: nothing held but a chunk's
// records and the state's entries of its days. One of the earlier form is
// read and resolved whole, with the state, once.

#include <functional>
#include <string>

#include "tools/files/set/file_set_save.h"
#include "tools/files/sync/sync_state_io.h"
#include "tools/files/sync/vdir.h"

namespace tools {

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
