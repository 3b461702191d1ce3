#pragma once
// The planner of a sync (sync_plan.h) at work, over one chunk of the days
// at a time: a run of neighbouring dates, with the items the state places
// there and the vdir's items that land there. The chunks are made so that
// no item is in two of them: an event of the vdir that moved from one day
// to another puts both days into one chunk (sync_plan_reads.cc). What the
// chunks share (the vdir's files read, kept in a scratch file with only
// what places their items in memory, remote_reads.h; the plan as it grows)
// is in SyncShared; what one chunk holds (its files read, taken back from
// the scratch file) is gone when it is done, so that the planner holds the
// items of one chunk, not of every day.
//
// Each chunk goes through the passes of the planner in turn:
//   sync_plan.cc         the chunk's files read taken back (TakeReads);
//   sync_plan_local.cc   the chunk's days read, each item given its UID
//                        (by its place, a move within a day, or the file it
//                        is found in), and how each item stands here and
//                        there against the state;
//   sync_plan_decide.cc  the three-way decision for each item and what the
//                        vdir's changes do to the days;
//   sync_plan_send.cc    the days as they will be saved, gone over again:
//                        the files to write and remove.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tools/files/sync/day_items.h"
#include "tools/files/sync/sync_plan.h"

namespace tools {

using Item = DayItem;

// "\"Dentist\"" in UTF-8.
std::string Shown(const std::string& cp437);
// "2030-12-24 09:00-10:30", "2030-12-24 remark".
std::string When(std::int32_t date, int slot, int count);
std::string Describe(const Item& item);
SyncEntry NewEntry(const std::string& uid, const Item& item);

// The key of an occurrence of a series: the series' UID and the moment.
inline std::string OccurrenceUid(const std::string& uid, const std::string& key) {
  return uid + "\t" + key;
}
inline bool IsOccurrence(const std::string& uid) { return uid.find('\t') != std::string::npos; }

// An item of the vdir as the planner sees it.
struct Remote {
  const RemoteFile* file = nullptr;
  Item landed;  // the value it takes in the days
  const VdirOccurrence* occurrence = nullptr;  // of a series: which
};

// What every chunk of one run shares.
struct SyncShared {
  SyncShared(SyncInput& input, SoundSet& days, SyncPlan& planned)
      : in(input), set(days), plan(planned) {}
  SyncInput& in;
  SoundSet& set;
  std::set<std::string> told;   // files whose inexactness was reported
  SyncPlan& plan;  // as it grows
  // The chunks' entries of no day, which come last in place order.
  std::vector<std::pair<SyncEntry, std::vector<SyncFileWrite>>> of_no_day;
  bool InWindow(std::int32_t date) const {
    return in.window.first == 0 || (date >= in.window.first && date <= in.window.last);
  }
};

// Days a chunk covers at least (less only where the calendar ends): a
// chunk holds its items, some 366 days of them.
inline constexpr std::int32_t kSyncChunkDays = 366;

// The chunks of a run and the items read that each takes
// (sync_plan_reads.cc).
struct ReadLayout {
  std::vector<std::int32_t> starts;  // the first day of each chunk
  // The items read (RemoteReads::placed, by index), chunk after chunk:
  // those of chunk i from read_begin[i] to read_begin[i + 1].
  std::vector<std::uint32_t> read;
  std::vector<std::size_t> read_begin;
  std::span<const std::uint32_t> ReadOf(std::size_t chunk) const {
    return std::span<const std::uint32_t>(read).subspan(
        read_begin[chunk], read_begin[chunk + 1] - read_begin[chunk]);
  }
  // The state's entries of no day whose item now lands on a day, with the
  // chunk of that day; and their UIDs.
  std::vector<std::vector<SyncEntry>> early;
  std::set<std::string> moved_early;
};
// The chunk of `date` (of no day: the last).
std::size_t ChunkOf(const std::vector<std::int32_t>& starts, std::int32_t date);
// The vdir's files read taken in: what the state knows of their items (a
// pass over the state), a second file of one UID left alone and told of,
// the chunks cut so that no item crosses two, and each item read given to
// the chunk of the day it lands on (or, landing on none, of the day the
// state has it on). False when the state or the scratch file cannot be
// read (plan.error).
bool LayOutReads(SyncShared& shared, ReadLayout* layout);

class SyncPlanner {
 public:
  // The chunk of the days from `first` to `last`, with the state's entries
  // of it (sorted by UID) and the items read from the vdir that belong to
  // it (RemoteReads::placed, by index).
  SyncPlanner(SyncShared& shared, std::int32_t first, std::int32_t last,
              std::vector<SyncEntry> entries, std::span<const std::uint32_t> read);
  // Adds the chunk's days, writes, removals, decisions and entries to the
  // shared plan (the entries in place order to its spool, those of no day
  // to of_no_day); false when a read of the days failed (plan.error).
  bool Run();

 private:
  void Report(std::string what) { plan_.reports.push_back(std::move(what)); }
  void Say(const std::string& what) { plan_.decisions.Add(what); }

  void TakeReads(std::span<const std::uint32_t> read);

  // sync_plan_local.cc
  std::string FreshUid(const Item& item);
  std::string UidAt(const Item& item);
  bool Taken(const std::string& uid) const;
  bool ReadLocal();
  KnownStarts KnownStart() const;
  void FindMoves(std::int32_t date, const std::vector<Item>& items);
  Item WithText(const Item& item);
  Here HereOf(const std::string& uid, const SyncEntry* e) const;
  There ThereOf(const std::string& uid, const SyncEntry* e) const;
  Day& DayFor(std::int32_t date);

  // sync_plan_decide.cc
  void Blank(const Item& item);
  std::string AddToRemark(std::int32_t date, const std::string& piece, const std::string& source);
  void RemovePiece(std::int32_t date, std::uint64_t digest);
  static std::string Marker(const Item& item, bool conflict);
  void FileEntry(SyncEntry* e, const RemoteFile& f);
  void Bring(const std::string& uid, const Remote& r);
  void Settle(const std::string& uid, const Item& placed, SyncEntry e);
  void FirstPass();
  void FindEditedPieces();
  void Conflict(const std::string& uid, Action action, const Item* ours, const Remote* theirs,
                const SyncEntry* e);

  // sync_plan_send.cc
  bool SecondPass();
  void SendChanged(const Day& day, std::vector<const SyncEntry*>* seen);
  void ExcludeOccurrence(SyncEntry* e);
  void ForgetUnseen(const std::vector<const SyncEntry*>& seen);

  SyncShared& shared_;
  SyncInput& in_;
  SoundSet& set_;
  SyncPlan& plan_;
  std::int32_t first_;
  std::int32_t last_;
  std::map<std::int32_t, Day> days_;  // the days read so far (to change or show), as they become
  std::set<std::int32_t> changed_;  // dates to save
  std::map<std::string, SyncEntry> entries_;  // by UID: the state as it becomes
  std::map<Place, std::string> places_;       // the UID of the item placed there
  std::map<std::string, Item> local_;         // by UID: the days' items at the start
  std::map<std::string, Remote> remote_;      // by UID: the vdir's items
  std::set<std::string> held_;     // items whose file cannot be read: left alone
  // UIDs given to new items and to items matched to a file read, of this
  // chunk only: the UIDs the planner gives are the set's own for a place
  // of the chunk (they begin with its date), which no other chunk asks of;
  // a UID of a file read is known to every chunk through in_.reads.
  std::set<std::string> taken_;
  std::map<Place, std::string> fresh_places_;  // and where those items sit
  std::set<std::string> rewrite_;  // items whose file must get our value
  std::set<std::pair<std::int32_t, std::uint64_t>> pieces_;  // the remarks' pieces: date, digest
  std::map<std::int32_t, std::vector<std::string>> piece_texts_;  // and their texts, by date
  std::set<std::string>& told_;  // files whose inexactness was reported (of the whole run)
  // The files of the chunk's entries that are not read, as the state has
  // them, by name.
  std::map<std::string, RemoteFile> unread_;
  // The chunk's files read, taken back from RemoteReads, by where they are
  // kept.
  std::map<std::uint64_t, RemoteFile> loaded_;
  std::vector<SyncEntry> before_;  // the chunk's entries as the state had them, by UID
  std::vector<SyncFileWrite> writes_;  // the files to write for the chunk's items
  std::size_t first_delete_ = 0;  // where the chunk's removals begin in the plan's
};

}  // namespace tools
