#pragma once
// The planner of a sync (sync_plan.h) at work, over one chunk of the days
// at a time: a run of neighbouring dates, with the items the state places
// there and the vdir's items that land there. The chunks are made so that
// no item is in two of them: an event of the vdir that moved from one day
// to another puts both days into one chunk (sync_plan.cc). What the chunks
// share (the vdir's files read, the UIDs given out, the plan as it grows)
// is in SyncShared; what one chunk holds is gone when it is done, so that
// the planner holds the items of one chunk, not of every day.
//
// Each chunk goes through the passes of the planner in turn:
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
  // The items of the files read (changed or new since the last sync), by
  // UID: what changed there, held for the whole run.
  std::map<std::string, Remote> read;
  std::set<std::string> held_names;  // files read that hold no item: left alone
  std::set<std::string> taken;  // UIDs given to new items
  std::set<std::string> told;   // files whose inexactness was reported
  SyncPlan& plan;  // as it grows
  // The chunks' entries of no day, which come last in place order.
  std::vector<std::pair<SyncEntry, std::vector<SyncFileWrite>>> of_no_day;
  bool InWindow(std::int32_t date) const {
    return in.window.first == 0 || (date >= in.window.first && date <= in.window.last);
  }
};

class SyncPlanner {
 public:
  // The chunk of the days from `first` to `last`, with the state's entries
  // of it (sorted by UID) and the UIDs of the items read from the vdir that
  // belong to it.
  SyncPlanner(SyncShared& shared, std::int32_t first, std::int32_t last,
              std::vector<SyncEntry> entries, const std::vector<const std::string*>& read);
  // Adds the chunk's days, writes, removals, decisions and entries to the
  // shared plan (the entries in place order to its spool, those of no day
  // to of_no_day); false when a read of the days failed (plan.error).
  bool Run();

 private:
  void Report(std::string what) { plan_.reports.push_back(std::move(what)); }
  void Say(const std::string& what) { plan_.decisions.Add(what); }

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
  std::set<std::string>& taken_;   // UIDs given to new items (of the whole run)
  std::map<Place, std::string> fresh_places_;  // and where those items sit
  std::set<std::string> rewrite_;  // items whose file must get our value
  std::set<std::pair<std::int32_t, std::uint64_t>> pieces_;  // the remarks' pieces: date, digest
  std::map<std::int32_t, std::vector<std::string>> piece_texts_;  // and their texts, by date
  std::set<std::string>& told_;  // files whose inexactness was reported (of the whole run)
  // The files of the chunk's entries that are not read, as the state has
  // them, by name.
  std::map<std::string, RemoteFile> unread_;
  std::vector<SyncEntry> before_;  // the chunk's entries as the state had them, by UID
  std::vector<SyncFileWrite> writes_;  // the files to write for the chunk's items
  std::size_t first_delete_ = 0;  // where the chunk's removals begin in the plan's
};

}  // namespace tools
