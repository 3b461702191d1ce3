#include "tools/files/sync/sync_plan.h"

#include <algorithm>

#include "shell/values.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/text_code.h"
#include "tools/files/sync/sync_planner.h"
#include "tools/files/sync/sync_state_file.h"
#include "tools/files/sync/vdir_patch.h"

// The run of the planner as a whole: the vdir's files read taken in once,
// the days cut into chunks that no item crosses, each chunk planned in turn
// (sync_planner.h), and the plan put together.

namespace tools {

namespace {

// Days a chunk covers at least (less only where the calendar ends): a
// chunk holds its items, some 366 days of them.
constexpr std::int32_t kChunkDays = 366;

// The items of the files read, by UID (a series an item for each of its
// occurrences in the window, and one for itself); what cannot be read,
// and a second file of one UID, is reported and left alone.
void ReadRemote(SyncShared& shared, const std::vector<SyncEntry>& by_uid) {
  const auto entry_of = [&by_uid](const std::string& uid) -> const SyncEntry* {
    const auto at = std::lower_bound(
        by_uid.begin(), by_uid.end(), uid,
        [](const SyncEntry& e, const std::string& u) { return e.uid < u; });
    return at != by_uid.end() && at->uid == uid ? &*at : nullptr;
  };
  SyncPlan& plan = shared.plan;
  for (const RemoteFile& f : shared.in.files) {
    if (!f.read) {
      shared.unread.push_back(&f);
      continue;
    }
    if (!f.understood()) {
      plan.reports.push_back(f.entry.name + " is left as it is: " + f.item->problem);
      shared.held_names.insert(f.entry.name);
      continue;
    }
    const VdirEvent& ev = f.item->event;
    // Of another file the state knows, which is not read again.
    const SyncEntry* known = entry_of(ev.uid);
    const RemoteFile* other = known != nullptr && known->name != f.entry.name
                                  ? shared.Unread(known->name)
                                  : nullptr;
    if (const auto again = shared.read.find(ev.uid); again != shared.read.end() || other) {
      plan.reports.push_back(f.entry.name + " is left as it is: its UID is that of " +
                             (other ? other->entry.name : again->second.file->entry.name) +
                             " too");
      continue;
    }
    if (ev.recurs && shared.in.window.first != 0) {
      // A series: an item for each occurrence in the window, by the
      // moment it stands for.
      for (const VdirOccurrence& o : ev.occurrences) {
        VdirEvent one;
        one.date = o.date;
        one.first_slot = o.first_slot;
        one.slot_count = o.slot_count;
        one.text = o.text;
        Remote r{&f, LandedItem(one)};
        r.occurrence = &o;
        shared.read[OccurrenceUid(ev.uid, o.key)] = r;
      }
      // The series itself is known as an item of the vdir only, so that
      // its file is not read again while it is unchanged.
      shared.read[ev.uid] = Remote{&f, LandedItem(VdirEvent())};
      continue;
    }
    shared.read[ev.uid] = Remote{&f, LandedItem(ev)};
  }
}

// The first day of each chunk: every kChunkDays days, but never between
// the two days of an item the state places on one and the vdir now on the
// other.
std::vector<std::int32_t> ChunkStarts(const SyncShared& shared,
                                      const std::vector<SyncEntry>& by_uid) {
  std::vector<std::pair<std::int32_t, std::int32_t>> spans;
  for (const SyncEntry& e : by_uid) {
    const auto r = shared.read.find(e.uid);
    if (r == shared.read.end() || e.date == 0) continue;
    const std::int32_t there = r->second.landed.date;
    if (there != 0 && there != e.date) spans.emplace_back(std::min(there, e.date),
                                                          std::max(there, e.date));
  }
  std::sort(spans.begin(), spans.end());
  std::vector<std::int32_t> starts;
  auto span = spans.begin();
  std::int32_t covered = 0;  // the last day of the spans begun so far
  for (std::int32_t start = quendaro::kFirstDaynum; start <= quendaro::kLastDaynum;
       start += kChunkDays) {
    for (; span != spans.end() && span->first < start; ++span) {
      covered = std::max(covered, span->second);
    }
    if (starts.empty() || covered < start) starts.push_back(start);
  }
  return starts;
}

}  // namespace

std::string Shown(const std::string& cp437) { return "\"" + Cp437ToUtf8(cp437) + "\""; }

std::string When(std::int32_t date, int slot, int count) {
  if (slot == 0) return IsoDate(date) + " remark";
  const int end = slot + count;  // the slot after the last
  return IsoDate(date) + " " + SlotTime(slot) + "-" + (end > 48 ? "24:00" : SlotTime(end));
}

SyncEntry NewEntry(const std::string& uid, const Item& item) {
  SyncEntry e;
  e.uid = uid;
  e.date = item.date;
  e.slot = item.slot;
  return e;
}

std::string Describe(const Item& item) {
  return When(item.date, item.slot, item.count) + " " + Shown(item.text);
}

const RemoteFile* SyncShared::Unread(const std::string& name) const {
  const auto at = std::lower_bound(
      unread.begin(), unread.end(), name,
      [](const RemoteFile* f, const std::string& n) { return f->entry.name < n; });
  return at != unread.end() && (*at)->entry.name == name ? *at : nullptr;
}

SyncPlanner::SyncPlanner(SyncShared& shared, std::int32_t first, std::int32_t last,
                         std::vector<SyncEntry> entries,
                         const std::vector<const std::string*>& read)
    : shared_(shared),
      in_(shared.in),
      set_(shared.set),
      plan_(shared.plan),
      first_(first),
      last_(last),
      taken_(shared.taken),
      told_(shared.told) {
  for (SyncEntry& e : entries) {
    if (e.placed && !e.carried) places_[PlaceOf(e.date, e.slot)] = e.uid;
    if (!e.name.empty()) {
      // Unchanged since the last sync: each item of the file (the
      // occurrences of a series share it) stands as the state has it.
      if (const RemoteFile* f = shared.Unread(e.name)) {
        remote_[e.uid] = Remote{f, MakeItem(e.date, e.slot, 0, "")};
      } else if (shared.held_names.count(e.name)) {
        held_.insert(e.uid);
      }
    }
    std::string uid = e.uid;
    entries_.emplace(std::move(uid), std::move(e));
  }
  for (const std::string* uid : read) remote_[*uid] = shared.read.at(*uid);
}

bool SyncPlanner::Run() {
  if (!ReadLocal()) return false;
  FirstPass();
  local_ = {};  // the second pass reads the days again
  if (!SecondPass()) return false;
  for (const std::int32_t date : changed_) {
    PlannedDay planned;
    planned.day = days_.at(date);
    planned.day.am = CountMorning(planned.day);
    planned.day.pm = CountAfternoon(planned.day);
    planned.exists = set_.HasRecord(date);
    plan_.days.push_back(std::move(planned));
  }
  // Taken out one by one, so that the map shrinks as the list grows.
  while (!entries_.empty()) {
    plan_.state.entries.push_back(std::move(entries_.extract(entries_.begin()).mapped()));
  }
  return true;
}

std::string OccurrenceOf(const std::string& uid) {
  const std::size_t tab = uid.find('\t');
  return tab == std::string::npos ? "" : uid.substr(tab + 1);
}

std::string SendDecision(const SyncFileWrite& write, const std::string& name) {
  if (write.exclude) {
    return "send " + IsoDate(write.date) + " taken out of the series to " + name;
  }
  return "send " + Describe(MakeItem(write.date, write.slot, write.count, write.text)) + " to " +
         name;
}

std::string ContentOf(const SyncFileWrite& write, const std::string& uid, std::time_t now,
                      const std::string* old) {
  // An occurrence goes only into its series' file as it is now; with the
  // file gone there is nothing to write (empty).
  const std::string occurrence = OccurrenceOf(uid);
  if (!occurrence.empty() && old == nullptr) return "";
  if (old != nullptr && !occurrence.empty()) {
    std::string patched, why;
    const ItemValue value{write.date, write.slot, write.count, write.text, false};
    if (PatchVdirOccurrence(*old, occurrence, write.exclude ? nullptr : &value, now,
                            &patched, &why)) {
      return patched;
    }
    return *old;  // not a series any more: left as it is
  }
  if (old != nullptr) {
    std::string patched, why;
    bool changed = false;
    if (PatchVdirItem(*old, ItemValue{write.date, write.slot, write.count, write.text, write.text_only},
                      now,
                      &patched, &changed, &why)) {
      return patched;
    }
  }
  return WriteVdirItem(uid, write.date, write.slot, write.count, write.text, now);
}


std::int32_t NextSyncChunk(std::int32_t date) {
  return quendaro::kFirstDaynum + ((date - quendaro::kFirstDaynum) / kChunkDays + 1) * kChunkDays;
}

SyncPlan PlanSync(SyncInput& input, SoundSet& set) {
  SyncShared shared(input, set);
  SyncPlan& plan = shared.plan;
  plan.state.vdir = input.state.vdir;
  plan.state.identity = input.state.identity;
  plan.state.window_first = input.window.first;
  plan.state.window_last = input.window.last;
  std::vector<SyncEntry> entries = std::move(input.state.entries);
  input.state.entries = {};
  ReadRemote(shared, entries);
  for (const SyncEntry& e : entries) {
    if (e.date == 0 || e.uid != OwnUidAt(input.identity, e.date, e.slot)) {
      shared.elsewhere.insert(e.uid);
    }
  }
  const std::vector<std::int32_t> starts = ChunkStarts(shared, entries);
  const auto chunk_of = [&starts](std::int32_t date) {
    if (date == 0) return starts.size() - 1;  // of no day: with the last
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), date) -
                                    starts.begin()) - 1;
  };
  // Each item of the vdir read goes with the day it lands on, or when it
  // lands on none, with the day the state has it on.
  std::vector<std::vector<const std::string*>> read(starts.size());
  for (const auto& [uid, r] : shared.read) {
    std::int32_t date = r.landed.date;
    if (date == 0) {
      const auto e = std::lower_bound(
          entries.begin(), entries.end(), uid,
          [](const SyncEntry& x, const std::string& u) { return x.uid < u; });
      if (e != entries.end() && e->uid == uid) date = e->date;
    }
    read[chunk_of(date)].push_back(&uid);
  }
  std::vector<std::vector<SyncEntry>> chunks(starts.size());
  for (SyncEntry& e : entries) {
    const auto r = shared.read.find(e.uid);
    const std::int32_t there = r == shared.read.end() ? 0 : r->second.landed.date;
    chunks[chunk_of(e.date != 0 ? e.date : there)].push_back(std::move(e));
  }
  entries = {};
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::int32_t last = i + 1 < starts.size() ? starts[i + 1] - 1 : quendaro::kLastDaynum;
    SyncPlanner planner(shared, starts[i], last, std::move(chunks[i]), read[i]);
    chunks[i] = {};
    if (!planner.Run()) return std::move(plan);
  }
  // The state in UID order; each file to write names its entry.
  std::sort(plan.state.entries.begin(), plan.state.entries.end(),
            [](const SyncEntry& a, const SyncEntry& b) { return a.uid < b.uid; });
  for (SyncFileWrite& w : plan.writes) {
    const auto at = std::lower_bound(
        plan.state.entries.begin(), plan.state.entries.end(), w.uid,
        [](const SyncEntry& e, const std::string& uid) { return e.uid < uid; });
    w.entry = static_cast<std::size_t>(at - plan.state.entries.begin());
    w.uid = std::string();
  }
  if (plan.error.empty()) set.read_failed(&plan.error);
  return std::move(plan);
}

}  // namespace tools
