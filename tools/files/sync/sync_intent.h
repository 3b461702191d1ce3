#pragma once
// What a sync is about to change, kept beside the file set in QUENDARO.SYI
// from before it changes anything until its new state is in place, so that
// a run cut short at any point is finished by the next one without an item
// taken for new, moved, changed or deleted a second time.
//
// A run that changes something goes in this order:
//   1. the intent is written as the run is planned, a chunk of the days
//      at a time (under a temporary name, forced to disk, renamed, the
//      directory forced to disk): the state file it starts from (its size
//      and digest), and for every item whose entry changes, its entry
//      before and after the run and the side written for it: the days
//      ("here": an item taken in, blanked, put into a remark) or the vdir
//      ("there": a file written or removed);
//   2. the days are saved (one batch under the journal, all or nothing);
//   3. the vdir's files are written (each to a temporary name, forced to
//      disk, renamed) and removed, the directory forced to disk;
//   4. the state is replaced (temporary name, forced to disk, renamed);
//   5. the intent is removed.
// The next run, holding the writer lock, looks for an intent first. One
// whose state is no longer the state file is left from step 5: it is
// removed. Otherwise each of its items is taken as the intent says when its
// side holds the value the intent gave it (the days hold the item there,
// the file holds its value, or it is gone as it was to go), and as the
// state file has it when not; that state is written, the intent removed,
// and the run goes on as any other (sync_recover.h). Each step of the
// recovery is a whole file replaced or removed, so that it may itself be
// cut short.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/files/sync/sync_state.h"

namespace tools {

inline constexpr char kSyncIntentName[] = "QUENDARO.SYI";

// Of a state file's text: its size and a digest of its lines.
struct StateFingerprint {
  std::uint64_t size = 0;
  std::uint64_t digest = 0;
  void Add(std::string_view line);
  friend bool operator==(const StateFingerprint&, const StateFingerprint&) = default;
};
StateFingerprint FingerprintOf(std::string_view text);

struct IntentRecord {
  bool there = false;  // the side written: the vdir, else the days
  bool gone = false;   // the run takes the item out of the state
  SyncEntry after;     // when gone, only its UID
  friend bool operator==(const IntentRecord&, const IntentRecord&) = default;
};

struct SyncIntent {
  StateFingerprint base;  // of the state file the run began from
  std::vector<IntentRecord> records;
  friend bool operator==(const SyncIntent&, const SyncIntent&) = default;
};

std::string FormatSyncIntent(const SyncIntent& intent);
// The same a line at a time (each with its line feed).
std::string IntentHeading(const StateFingerprint& base);
std::string IntentLine(const IntentRecord& record);
std::string IntentEnd(std::size_t records);

bool ParseSyncIntent(const std::string& text, SyncIntent* intent, std::string* problem);

// The side written for an item: the vdir (true) or the days; `after` null
// when the item leaves the state, `before` null when it is new to it.
using SideOf = std::function<bool(const SyncEntry* after, const SyncEntry* before)>;

// Gives `visit` every item whose entry differs between `before` and
// `after` (both sorted by UID) in what tells where and what it is (not in
// its file's size, time or digest, which the next run finds out): its
// entry after the run (null when it leaves the state), before it (null
// when it is new) and the side `there` names. How many there were.
using ChangeVisitor =
    std::function<void(const SyncEntry* after, const SyncEntry* before, bool there)>;
std::size_t ForEachChange(const std::vector<SyncEntry>& before,
                          const std::vector<SyncEntry>& after, const SideOf& there,
                          const ChangeVisitor& visit);

// The intent as a run writes it now, a chunk of the days at a time (the
// planner's, sync_planner.h), so that the next run resolves it as a
// stream, a chunk at a time, without the state or the intent held whole:
//
//   quendaro sync intent 2
//   base SIZE DIGEST
//   chunk FIRST LAST                 (the days of the records that follow)
//   SIDE  KIND  <after's state line>  <before's state line>
//   ...
//   end N
//
// SIDE is H (the days) or T (the vdir); KIND N (new: the entry after
// only), C (changed: after, then before) or G (gone: before only). Every
// entry of a chunk's records falls on one of its days or on none (day 0).
std::string IntentHeadingOfChunks(const StateFingerprint& base);
std::string IntentChunk(std::int32_t first, std::int32_t last);
std::string IntentChange(const SyncEntry* after, const SyncEntry* before, bool there);

// One line of such an intent read back.
struct IntentLineRead {
  enum Kind { kChunk, kChange, kEnd } kind = kEnd;
  std::int32_t first = 0, last = 0;  // of a chunk
  bool there = false;                // of a change
  bool has_after = false, has_before = false;
  SyncEntry after, before;
  std::size_t count = 0;  // of the end
};
// Empty when `line` (without its line feed) is sound, else what is wrong.
std::string ParseIntentLine(std::string_view line, IntentLineRead* read);

// The earlier form of the intent (version 1, records of the changes alone,
// read whole by a run that finds one): FormatSyncIntent, ParseSyncIntent
// and ResolveIntent.
//
// Whether a side holds an item as `entry` has it; `entry` null: whether it
// holds no value of the item as `before` had it (null: none).
using HoldsCheck = std::function<bool(const SyncEntry* entry, const SyncEntry* before)>;

// `state` as it is once the records of `intent` whose side holds their
// value are taken into it. An entry taken from a record has no size, time
// or inode, so that its file is read again.
void ResolveIntent(const SyncIntent& intent, SyncState* state, const HoldsCheck& here,
                   const HoldsCheck& there);

}  // namespace tools
