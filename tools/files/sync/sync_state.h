#pragma once
// What the last sync with a vdir left behind, kept beside the file set in
// QUENDARO.SYN: for every item, where it sits in the days, a digest of its
// value there, and the file that holds it in the vdir with that file's size,
// modification time, inode and a digest of its bytes. The next sync compares
// both sides against this to tell what changed where; a file whose name,
// size, modification time and inode are unchanged is not read again.
//
// The file as it is written now is sync_state_file.h. The earlier form,
// read once when a sync finds it, is text, one item a line, fields
// separated by tabs (the intent writes an item's record in the same line
// form, sync_intent.h):
//
//   quendaro sync state 2
//   vdir /home/me/.calendars/days
//   window FIRST LAST            (the days series were shown over; may be absent)
//   UID  DATE  SLOT  FLAGS  LOCAL  NAME  SIZE  MTIME_NS  INODE  REMOTE
//   ...
//   end N
//
// DATE is the day number (0 for an item of the vdir only that falls on no
// day of the calendar), SLOT 1-48 or 0 for the remark, FLAGS the sum of 1
// when the item has its own place in the days (none: it lives only in the
// vdir), 2 when it is carried in the remark of its day as a piece sync put
// there ("[sync 09:00] Haircut": LOCAL is then the digest of that piece), 4
// when its file is never written from here (an occurrence of a series), 8
// when such an item was edited here (a change there is then a conflict);
// LOCAL and REMOTE 16
// hexadecimal digits, NAME empty
// when the item has no file. Tab, line feed, carriage return and '%' in UIDs,
// names and the vdir's path are written as %09, %0A, %0D and %25. The last
// line counts the items, so that a file cut short is told from a whole one.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

inline constexpr char kSyncStateName[] = "QUENDARO.SYN";

struct SyncEntry {
  std::string uid;
  std::int32_t date = 0;
  int slot = 0;  // 1-48, 0 for the remark
  bool placed = true;  // it has its own place in the days: DATE and SLOT
  std::uint64_t local_digest = 0;
  std::string name;  // the file in the vdir; empty: none
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t inode = 0;
  std::uint64_t remote_digest = 0;
  bool carried = false;     // it is a piece of the remark of DATE, put there by a sync
  bool kept_there = false;  // its file is never written or removed from here
  bool edited_here = false;  // kept_there, and its line edited here since it came
  friend bool operator==(const SyncEntry&, const SyncEntry&) = default;
};

struct SyncState {
  std::string vdir;  // the full path of the vdir synced with
  std::vector<SyncEntry> entries;
  // The days the vdir's series were shown over (day numbers; 0: not
  // recorded): a series' file is read again when they change.
  std::int32_t window_first = 0;
  std::int32_t window_last = 0;
  // The set's identity (event_uid.h), of which its own items' UIDs are
  // made: the state file leaves those out (sync_state_file.h).
  std::string identity;
  friend bool operator==(const SyncState&, const SyncState&) = default;
};

// A digest as the state and the intent write it: 16 lowercase hexadecimal
// digits. ParseDigest is false for anything else.
std::string FormatDigest(std::uint64_t value);
bool ParseDigest(std::string_view text, std::uint64_t* value);

// Tab, line feed, carriage return and '%' as %09, %0A, %0D and %25, and
// back (false for a '%' followed by anything else).
std::string EscapeStateText(const std::string& text);
bool UnescapeStateText(std::string_view text, std::string* out);

std::string FormatSyncState(const SyncState& state);

// One item's line of the state, without its line feed; and the same read
// back: empty when it is sound, else what is wrong with it ("has no UID").
std::string FormatSyncEntry(const SyncEntry& entry);
std::string ParseSyncEntry(std::string_view line, SyncEntry* entry);

// The same text a line at a time (each with its line feed), so that a state
// of every day is never held whole; stops at the first line `sink` refuses.
bool FormatSyncStateLines(const SyncState& state,
                          const std::function<bool(std::string_view)>& sink);

// Whether `start`, the first bytes of a file (at least kSyncStateLead of
// them when it has so many), can begin a state file: a file that cannot is
// refused before the rest of it is read.
inline constexpr std::size_t kSyncStateLead = 32;
bool CanBeginSyncState(std::string_view start);

// False with `problem` ("line 7: ...") when `text` is not a whole state file.
bool ParseSyncState(const std::string& text, SyncState* state, std::string* problem);

}  // namespace tools
