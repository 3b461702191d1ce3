#pragma once
// The state file and the intent read from and written to disk: the state
// read as a stream of records (sync_state_file.h), checked as it is read,
// an older text form read once for its upgrade; both written under a
// temporary name, forced to disk and renamed, never through a link.

#include <functional>
#include <string>
#include <vector>

#include "tools/files/sync/sync_intent.h"
#include "tools/files/sync/sync_state.h"
#include "tools/files/sync/sync_state_file.h"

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

// The state file read as a stream of its entries in place order, from
// its start again as often as asked, nothing held but an entry at a time.
// The older text form (and a state held in memory, as a recovery leaves it
// for a dry run) is held whole, its entries sorted into place order.
class SyncStateStream {
 public:
  // Opens the state file `path` of the sync with `vdir` (none: a state with
  // no entries) and reads its head; false with `why` as LoadSyncState.
  // The entries are checked as the first pass reads them.
  bool Open(const std::string& path, const std::string& vdir, std::string* why);
  // Serves `state` (the fingerprint of the file it was read from: `print`).
  void Hold(SyncState state, const StateFingerprint& print);
  // The vdir, identity and window (no entries).
  const SyncState& head() const { return head_; }
  // Known once a pass has read every entry.
  const StateFingerprint& fingerprint() const { return print_; }
  // How many entries the head says there are.
  std::uint64_t count() const { return held_ ? entries_.size() : count_; }
  // Each entry in place order; false with `why` when a read fails or the
  // file is not whole ("... is damaged ...; nothing changed"). Stops early,
  // true, when `visit` is false.
  bool ForEach(const std::function<bool(SyncEntry& entry)>& visit, std::string* why);

 private:
  std::string path_;
  SyncState head_;
  bool held_ = false;
  std::vector<SyncEntry> entries_;  // when held
  StateFingerprint print_;
  bool checked_ = false;  // a pass read it whole
  std::uint64_t count_ = 0;
};

// Writes `state` to `path` (sync_state_file.h); 0 or the errno. Its
// fingerprint into `print` when not null.
int StoreSyncState(const std::string& path, const SyncState& state, StateFingerprint* print);
// The same for `count` entries `each` gives in place order, with the vdir,
// identity and window of `head`.
int StoreSyncStateInOrder(const std::string& path, const SyncState& head, std::uint64_t count,
                          const EntrySource& each);

}  // namespace tools
