#pragma once
// The state file and the intent read from and written to disk: the state
// read as a stream of records (sync_state_file.h), checked as it is read,
// an older text form read once for its upgrade; both written under a
// temporary name, forced to disk and renamed, never through a link.

#include <string>

#include "tools/files/sync/sync_intent.h"
#include "tools/files/sync/sync_state.h"

namespace tools {

// 0 when `path` is a regular file or none: the state and the intent are
// files of the set's own, and a link or anything but a regular file in
// their place is never written through; else the errno.
int OwnFileKind(const std::string& path);

// Reads the state file `path` of the sync with `vdir` into `state` (its
// entries sorted by UID) and its fingerprint into `print`; no file is a
// state with no entries (and the fingerprint of nothing). False with `why`
// ("... is damaged (...); nothing changed ...") when it cannot be read, is
// not whole, or records another vdir. A file that cannot be a state is
// refused by its first bytes or its size before the rest is read.
bool LoadSyncState(const std::string& path, const std::string& vdir, SyncState* state,
                   StateFingerprint* print, std::string* why);

// Writes `state` to `path` (sync_state_file.h); 0 or the errno. Its
// fingerprint into `print` when not null.
int StoreSyncState(const std::string& path, const SyncState& state, StateFingerprint* print);

}  // namespace tools
