#include "tools/files/sync/sync_state_io.h"

#include <algorithm>
#include <cerrno>

#include "platform/files/directory_files.h"
#include "platform/files/error_text.h"
#include "platform/files/input_file.h"
#include "platform/files/output_file.h"
#include "platform/files/path_kind.h"
#include "tools/files/sync/sync_state_file.h"

namespace tools {

namespace {

// The older text form is read whole, once; none is larger than this.
constexpr std::size_t kTextStateMaxSize = std::size_t{1} << 31;

std::string Damaged(const std::string& path, const std::string& problem) {
  return path + " is damaged (" + problem +
         "); nothing changed. Move it away to sync afresh: items are then matched by their "
         "UIDs and values, and nothing is lost";
}

// Two entries of one UID: the state cannot say which is the item.
bool UidsOnce(const SyncState& state, std::string* problem) {
  for (std::size_t i = 1; i < state.entries.size(); ++i) {
    if (state.entries[i].uid == state.entries[i - 1].uid) {
      *problem = "the UID " + state.entries[i].uid + " is on two items";
      return false;
    }
  }
  return true;
}

bool LoadText(const std::string& path, SyncState* state, StateFingerprint* print,
              std::string* why) {
  std::string text;
  if (const int error = platform::ReadSmallFile(path, kTextStateMaxSize, &text); error != 0) {
    *why = "cannot read " + path + ": " + platform::ErrnoText(error) + "; nothing changed";
    return false;
  }
  std::string problem;
  if (!ParseSyncState(text, state, &problem)) {
    *why = Damaged(path, problem);
    return false;
  }
  *print = FingerprintOf(text);
  return true;
}

}  // namespace

int OwnFileKind(const std::string& path) {
  int error = 0;
  switch (platform::KindOfPath(path, &error)) {
    case platform::PathKind::kRegular:
    case platform::PathKind::kMissing:
      return 0;
    case platform::PathKind::kSymbolicLink:
      return ELOOP;
    case platform::PathKind::kUnknown:
      return error;
    default:
      return EINVAL;
  }
}

bool LoadSyncState(const std::string& path, const std::string& vdir, SyncState* state,
                   StateFingerprint* print, std::string* why) {
  *state = {};
  *print = {};
  platform::InputFile in;
  const int error = in.Open(path);
  if (error == ENOENT) {
    state->vdir = vdir;
    return true;
  }
  if (error != 0) {
    *why = "cannot read " + path + ": " + platform::ErrnoText(error) + "; nothing changed";
    return false;
  }
  std::string lead(kSyncStateLead, '\0');
  int read_error = 0;
  std::size_t got = 0;
  while (got < lead.size()) {
    const long n = in.Read(lead.data() + got, lead.size() - got, &read_error);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  lead.resize(got);
  if (read_error != 0) {
    *why = "cannot read " + path + ": " + platform::ErrnoText(read_error) + "; nothing changed";
    return false;
  }
  if (!CanBeginSyncState(lead)) {
    *why = Damaged(path, "line 1: it does not begin as a state file does");
    return false;
  }
  std::string problem;
  if (!IsStreamedSyncState(lead)) {
    if (!LoadText(path, state, print, why)) return false;
  } else {
    // The lead read again from the stream's start.
    std::size_t given = 0;
    SyncStateReader reader(
        [&](char* buffer, std::size_t n, int* failed) -> long {
          if (given < lead.size()) {
            const std::size_t k = std::min(n, lead.size() - given);
            std::copy_n(lead.data() + given, k, buffer);
            given += k;
            return static_cast<long>(k);
          }
          return in.Read(buffer, n, failed);
        },
        in.size());
    if (!reader.ReadHead(state, &problem)) {
      *why = Damaged(path, problem);
      return false;
    }
    state->entries.reserve(reader.count());
    SyncEntry e;
    while (reader.Next(&e, &problem)) state->entries.push_back(e);
    if (!problem.empty()) {
      *state = {};
      *why = Damaged(path, problem);
      return false;
    }
    *print = reader.fingerprint();
    // The planner walks the items by UID.
    std::sort(state->entries.begin(), state->entries.end(),
              [](const SyncEntry& a, const SyncEntry& b) { return a.uid < b.uid; });
  }
  if (!UidsOnce(*state, &problem)) {
    *state = {};
    *why = Damaged(path, problem);
    return false;
  }
  if (state->vdir != vdir) {
    *why = path + " records the sync with " + state->vdir + ", not " + vdir +
           "; a file set syncs with one vdir; nothing changed";
    return false;
  }
  return true;
}

bool SyncStateStream::Open(const std::string& path, const std::string& vdir, std::string* why) {
  path_ = path;
  held_ = false;
  checked_ = false;
  print_ = {};
  entries_ = {};
  head_ = {};
  count_ = 0;
  platform::InputFile in;
  const int error = in.Open(path);
  if (error == ENOENT) {
    Hold(SyncState{vdir, {}, 0, 0, ""}, StateFingerprint());
    return true;
  }
  std::string lead(kSyncStateLead, '\0');
  int read_error = error;
  if (error == 0) {
    const long n = in.Read(lead.data(), lead.size(), &read_error);
    lead.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  if (read_error != 0) {
    *why = "cannot read " + path + ": " + platform::ErrnoText(read_error) + "; nothing changed";
    return false;
  }
  if (!IsStreamedSyncState(lead)) {
    // The older form (or damage, which the loading names).
    SyncState state;
    StateFingerprint print;
    if (!LoadSyncState(path, vdir, &state, &print, why)) return false;
    Hold(std::move(state), print);
    return true;
  }
  held_ = false;
  std::string problem;
  platform::InputFile again;
  if (const int failed = again.Open(path); failed != 0) {
    *why = "cannot read " + path + ": " + platform::ErrnoText(failed) + "; nothing changed";
    return false;
  }
  SyncStateReader reader(
      [&again](char* buffer, std::size_t n, int* failed) { return again.Read(buffer, n, failed); },
      again.size());
  if (!reader.ReadHead(&head_, &problem)) {
    *why = Damaged(path, problem);
    return false;
  }
  count_ = reader.count();
  if (head_.vdir != vdir) {
    *why = path + " records the sync with " + head_.vdir + ", not " + vdir +
           "; a file set syncs with one vdir; nothing changed";
    return false;
  }
  return true;
}

void SyncStateStream::Hold(SyncState state, const StateFingerprint& print) {
  held_ = true;
  checked_ = true;
  print_ = print;
  entries_ = std::move(state.entries);
  std::sort(entries_.begin(), entries_.end(), PlaceBefore);
  head_ = std::move(state);
  head_.entries = {};
}

bool SyncStateStream::ForEach(const std::function<bool(SyncEntry& entry)>& visit,
                              std::string* why) {
  if (held_) {
    for (SyncEntry& e : entries_) {
      SyncEntry copy = e;
      if (!visit(copy)) break;
    }
    return true;
  }
  platform::InputFile in;
  if (const int error = in.Open(path_); error != 0) {
    *why = "cannot read " + path_ + ": " + platform::ErrnoText(error) + "; nothing changed";
    return false;
  }
  SyncStateReader reader(
      [&in](char* buffer, std::size_t n, int* failed) { return in.Read(buffer, n, failed); },
      in.size());
  SyncState head;
  std::string problem;
  SyncEntry e;
  bool read = reader.ReadHead(&head, &problem);
  while (read && reader.Next(&e, &problem)) {
    if (!visit(e)) return true;
  }
  if (!read || !problem.empty()) {
    *why = Damaged(path_, problem);
    return false;
  }
  if (checked_ && reader.fingerprint() != print_) {
    *why = path_ + " changed under the sync; nothing changed";
    return false;
  }
  print_ = reader.fingerprint();
  checked_ = true;
  return true;
}

int StoreSyncState(const std::string& path, const SyncState& state, StateFingerprint* print) {
  int error = OwnFileKind(path);
  if (error != 0) return error;
  platform::OutputFile out;
  error = out.Open(path);
  if (error != 0) return error;
  const bool whole = WriteSyncState(state, [&](std::string_view piece) {
    error = out.Write(piece);
    return error == 0;
  }, print);
  if (!whole) return error;
  return out.Finish();
}

}  // namespace tools

namespace tools {

int StoreSyncStateInOrder(const std::string& path, const SyncState& head, std::uint64_t count,
                          const EntrySource& each) {
  int error = OwnFileKind(path);
  if (error != 0) return error;
  platform::OutputFile out;
  error = out.Open(path);
  if (error != 0) return error;
  const bool whole = WriteSyncStateInOrder(head, count, each, [&](std::string_view piece) {
    error = out.Write(piece);
    return error == 0;
  }, nullptr);
  if (!whole) return error != 0 ? error : EIO;
  return out.Finish();
}

}  // namespace tools
