#include <algorithm>
#include <limits>

#include "shell/values.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/text_code.h"
#include "tools/files/set/text_digest.h"
#include "tools/files/sync/sync_planner.h"

// The planner's last pass over a chunk: its days as they will be saved,
// each item whose value is not what the vdir holds sent there, and the
// files of items no longer in the days removed.

namespace tools {

// Each day as it will be saved, in date order: the set's days as they
// are read, the changed ones (and those new to the set) from days_.
bool SyncPlanner::SecondPass() {
  std::vector<const SyncEntry*> seen;
  auto unstored = days_.begin();
  const auto before = [&](std::int32_t date) {
    for (; unstored != days_.end() && unstored->first < date; ++unstored) {
      if (!set_.HasRecord(unstored->first)) SendChanged(unstored->second, &seen);
    }
  };
  const bool read = set_.ForEachDayIn(
      first_, last_,
      [&](const Day& day) {
        before(day.date);
        const auto changed = days_.find(day.date);
        SendChanged(changed == days_.end() ? day : changed->second, &seen);
        return true;
      },
      &plan_.error);
  if (!read) return false;
  before(std::numeric_limits<std::int32_t>::max());
  std::sort(seen.begin(), seen.end());
  ForgetUnseen(seen);
  return true;
}

// Writes every item of the day whose value is not what the vdir holds.
// The entries of the items seen go into `seen` (the held ones, which are
// kept whatever happens, need not).
void SyncPlanner::SendChanged(const Day& day, std::vector<const SyncEntry*>* seen) {
  for (const Item& item : ItemsOf(day, KnownStart())) {
    const std::string uid = UidAt(item);
    if (held_.count(uid)) continue;
    auto at = entries_.find(uid);
    const bool known = at != entries_.end();
    const bool same = known && at->second.local_digest == item.digest &&
                      PlaceOf(at->second.date, at->second.slot) == item.place();
    if (known && at->second.kept_there) {
      // Shown here, never written from here: the edit stays in the days.
      SyncEntry& kept = at->second;
      if (!same) {
        Report(kept.name + " is left as it is in the vdir: it is a series, and its day " +
               When(item.date, item.slot, item.count) + " was edited here; the edit stays "
               "here only");
        kept.date = item.date;
        kept.slot = item.slot;
        kept.local_digest = item.digest;
        kept.edited_here = true;
      }
      seen->push_back(&kept);
      continue;
    }
    if (known && !at->second.name.empty() && same && !rewrite_.count(uid)) {
      seen->push_back(&at->second);
      continue;
    }
    const std::string name =
        known && !at->second.name.empty() ? at->second.name : in_.fresh_name(uid);
    // (An occurrence of a series goes into the series' file as an
    // override, ContentOf.)
    SyncFileWrite write{uid, item.date, item.slot, item.count, item.text, false, false};
    // The file's size and digest are the writer's to fill in, from the
    // bytes it writes.
    SyncEntry e;
    e.uid = uid;
    e.date = item.date;
    e.slot = item.slot;
    e.local_digest = item.digest;
    e.name = name;
    writes_.push_back(std::move(write));  // its decision is told from it
    SyncEntry& kept = entries_[uid];
    kept = std::move(e);
    seen->push_back(&kept);
  }
}

// An occurrence of a series blanked here: taken out of the series (an
// EXDATE); its entry stays, as one of the vdir only, until the next sync
// finds it gone there too.
void SyncPlanner::ExcludeOccurrence(SyncEntry* e) {
  SyncFileWrite write{e->uid, e->date, e->slot, 0, "", false, true};
  plan_.last_decisions.Add("take " + IsoDate(e->date) + " out of the series in " +
                                 e->name + " (blanked here)");
  writes_.push_back(std::move(write));
  if (e->placed) places_.erase(PlaceOf(e->date, e->slot));
  e->placed = false;
}

// Removes the files of items that are no longer in the days.
void SyncPlanner::ForgetUnseen(const std::vector<const SyncEntry*>& seen) {
  for (auto at = entries_.begin(); at != entries_.end();) {
    const SyncEntry& e = at->second;
    if (e.placed && !std::binary_search(seen.begin(), seen.end(), &e) && !held_.count(e.uid)) {
      if (e.kept_there) {
        at->second.placed = false;
        ++at;
        continue;
      }
      if (IsOccurrence(e.uid) && !e.name.empty()) {
        ExcludeOccurrence(&at->second);
        ++at;
        continue;
      }
      if (!e.name.empty()) {
        plan_.last_decisions.Add("delete " + e.name + " (" + IsoDate(e.date) +
                                       ", no longer in the days)");
        plan_.deletes.push_back(e.name);
      }
      at = entries_.erase(at);
    } else {
      ++at;
    }
  }
}

}  // namespace tools
