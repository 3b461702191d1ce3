#include "tools/files/sync/sync_plan.h"

#include <algorithm>
#include <cerrno>

#include "platform/files/error_text.h"
#include "shell/values.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/text_code.h"
#include "tools/files/set/text_digest.h"
#include "tools/files/sync/sync_planner.h"
#include "tools/files/sync/sync_state_file.h"
#include "tools/files/sync/vdir_patch.h"

// The run of the planner as a whole: the vdir's files read taken in once,
// the days cut into chunks that no item crosses, each chunk planned in turn
// (sync_planner.h), and the plan put together.

namespace tools {

namespace {

enum class Standing { kUnchanged, kToPlan, kFailed };

// Whether a chunk with no file of the vdir read stands on both sides just
// as the state left it (each of its items the set's own kind, at its own
// place with its value, its file unchanged; nothing else in its days, no
// text a sync put into a remark), so that planning it would change nothing
// and keep its entries as they are: the common case of a sync, told with
// one reading of the days and no map. kToPlan when it is not; kFailed when
// the days cannot be read (plan.error). `entries` are in place order.
Standing ChunkStanding(SyncShared& shared, std::int32_t first, std::int32_t last,
                   const std::vector<SyncEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SyncEntry& e = entries[i];
    if (!e.placed || e.carried || e.kept_there || e.edited_here || e.date == 0 ||
        e.name.empty() || IsOccurrence(e.uid) || shared.in.reads.held_names().count(e.name) ||
        !shared.in.vdir->Unchanged(e) ||
        (i > 0 && PlaceOf(entries[i - 1].date, entries[i - 1].slot) >= PlaceOf(e.date, e.slot))) {
      return Standing::kToPlan;
    }
  }
  const auto at = [&entries](Place place) -> const SyncEntry* {
    const auto found = std::lower_bound(
        entries.begin(), entries.end(), place,
        [](const SyncEntry& e, Place p) { return PlaceOf(e.date, e.slot) < p; });
    return found != entries.end() && PlaceOf(found->date, found->slot) == place ? &*found
                                                                               : nullptr;
  };
  const KnownStarts starts = [&](std::int32_t date, int slot, const std::string& text) {
    const SyncEntry* e = at(PlaceOf(date, slot));
    return e != nullptr && DigestOfText(e->local_digest, slot, text);
  };
  std::size_t matched = 0;
  bool same = true;
  const bool read = shared.set.ForEachDayIn(
      first, last,
      [&](const Day& day) {
        if (!PartsOf(TrimmedRight(day.remark)).pieces.empty()) {
          same = false;
          return false;
        }
        for (const Item& item : ItemsOf(day, starts)) {
          const SyncEntry* e = at(item.place());
          if (e == nullptr || e->local_digest != item.digest) {
            same = false;
            return false;
          }
          ++matched;
        }
        return true;
      },
      &shared.plan.error);
  if (!read) return Standing::kFailed;
  return same && matched == entries.size() ? Standing::kUnchanged : Standing::kToPlan;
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

SyncPlanner::SyncPlanner(SyncShared& shared, std::int32_t first, std::int32_t last,
                         std::vector<SyncEntry> entries,
                         std::span<const std::uint32_t> read)
    : shared_(shared),
      in_(shared.in),
      set_(shared.set),
      plan_(shared.plan),
      first_(first),
      last_(last),
      told_(shared.told) {
  if (in_.intent) before_ = entries;
  first_delete_ = plan_.deletes.size();
  for (SyncEntry& e : entries) {
    if (e.placed && !e.carried) places_[PlaceOf(e.date, e.slot)] = e.uid;
    if (!e.name.empty()) {
      // Unchanged since the last sync: each item of the file (the
      // occurrences of a series share it) stands as the state has it.
      if (in_.vdir->Unchanged(e)) {
        auto [at, added] = unread_.try_emplace(e.name);
        if (added) {
          at->second.entry = {e.name, e.size, e.mtime_ns, e.inode};
          at->second.read = false;
        }
        remote_[e.uid] = Remote{&at->second, MakeItem(e.date, e.slot, 0, "")};
      } else if (shared.in.reads.held_names().count(e.name)) {
        held_.insert(e.uid);
      }
    }
    std::string uid = e.uid;
    entries_.emplace(std::move(uid), std::move(e));
  }
  TakeReads(read);
}

// The chunk's items read, taken back from where they are kept, each file
// once (the occurrences of a series share it).
void SyncPlanner::TakeReads(std::span<const std::uint32_t> read) {
  const RemoteReads& reads = in_.reads;
  for (const std::uint32_t i : read) {
    const RemoteReads::Placed& p = reads.placed()[i];
    auto [at, added] = loaded_.try_emplace(p.offset());
    if (added && !reads.Load(p.offset(), &at->second)) {
      loaded_.erase(at);
      continue;  // (Run fails on the error)
    }
    const RemoteFile& f = at->second;
    const VdirEvent& ev = f.item->event;
    switch (p.kind()) {
      case RemoteReads::kEvent: remote_[ev.uid] = Remote{&f, LandedItem(ev)}; break;
      case RemoteReads::kSeries:
        // The series itself is known as an item of the vdir only, so that
        // its file is not read again while it is unchanged.
        remote_[ev.uid] = Remote{&f, LandedItem(VdirEvent())};
        break;
      case RemoteReads::kOccurrence:
        // The occurrence of the digest (the last, should two keys share it).
        for (auto o = ev.occurrences.rbegin(); o != ev.occurrences.rend(); ++o) {
          std::string uid = OccurrenceUid(ev.uid, o->key);
          if (TextDigest(uid) != p.uid) continue;
          VdirEvent one;
          one.date = o->date;
          one.first_slot = o->first_slot;
          one.slot_count = o->slot_count;
          one.text = o->text;
          Remote r{&f, LandedItem(one)};
          r.occurrence = &*o;
          remote_[std::move(uid)] = r;
          break;
        }
        break;
      default: break;  // left alone
    }
  }
}

bool SyncPlanner::Run() {
  if (in_.reads.error() != 0) {
    plan_.error = "cannot read the vdir's files back from their scratch file: " +
                  platform::ErrnoText(in_.reads.error()) + "; nothing changed";
    return false;
  }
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
    plan_.days.Add(planned);
  }
  std::vector<SyncEntry> made;
  made.reserve(entries_.size());
  // Taken out one by one, so that the map shrinks as the list grows.
  while (!entries_.empty()) made.push_back(std::move(entries_.extract(entries_.begin()).mapped()));
  // Each file to write goes with its entry.
  std::map<std::string, std::vector<SyncFileWrite>> writes;
  for (SyncFileWrite& w : writes_) {
    std::string uid = std::move(w.uid);
    writes[uid].push_back(std::move(w));
  }
  writes_ = {};
  if (in_.intent) {
    // The records of the intent: each item that changes, with the side
    // written for it (the vdir when a file of it is written or removed).
    const std::set<std::string> removed(plan_.deletes.begin() + first_delete_,
                                        plan_.deletes.end());
    bool begun = false;
    ForEachChange(
        before_, made,
        [&](const SyncEntry* after, const SyncEntry* was) {
          return after != nullptr ? writes.count(after->uid) > 0 : removed.count(was->name) > 0;
        },
        [&](const SyncEntry* after, const SyncEntry* was, bool there) {
          if (!begun) in_.intent_chunk(first_, last_);
          begun = true;
          in_.intent(after, was, there);
        });
    before_ = {};
  }
  std::sort(made.begin(), made.end(), PlaceBefore);
  static const std::vector<SyncFileWrite> kNone;
  for (SyncEntry& e : made) {
    const auto w = writes.find(e.uid);
    const std::vector<SyncFileWrite>& of_entry = w == writes.end() ? kNone : w->second;
    plan_.writes += of_entry.size();
    if (e.date == 0) {
      shared_.of_no_day.emplace_back(std::move(e), of_entry);
    } else {
      plan_.spool.Add(e, of_entry);
    }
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
  return quendaro::kFirstDaynum + ((date - quendaro::kFirstDaynum) / kSyncChunkDays + 1) * kSyncChunkDays;
}

void PlanSync(SyncInput& input, SoundSet& set, SyncPlan* planned) {
  SyncPlan& plan = *planned;
  SyncShared shared(input, set, plan);
  plan.state.vdir = input.state->head().vdir;
  plan.state.identity = input.identity;
  plan.state.window_first = input.window.first;
  plan.state.window_last = input.window.last;
  plan.spool.set_identity(input.identity);
  ReadLayout layout;
  if (!LayOutReads(shared, &layout)) return;
  const std::vector<std::int32_t>& starts = layout.starts;
  std::vector<std::vector<SyncEntry>>& early = layout.early;
  const std::set<std::string>& moved_early = layout.moved_early;
  const auto chunk_of = [&starts](std::int32_t date) { return ChunkOf(starts, date); };
  std::size_t next = 0;  // the chunk to plan next
  std::vector<SyncEntry> entries;
  const auto plan_chunk = [&]() {
    const std::size_t i = next++;
    const std::int32_t last = i + 1 < starts.size() ? starts[i + 1] - 1 : quendaro::kLastDaynum;
    if (early[i].empty() && layout.ReadOf(i).empty()) {
      switch (ChunkStanding(shared, starts[i], last, entries)) {
        case Standing::kUnchanged:
          for (const SyncEntry& e : entries) plan.spool.Add(e, {});
          entries.clear();
          return true;
        case Standing::kFailed: return false;
        case Standing::kToPlan: break;
      }
    }
    plan.entries_as_they_were = false;
    for (SyncEntry& e : early[i]) entries.push_back(std::move(e));
    std::vector<SyncEntry>().swap(early[i]);
    std::sort(entries.begin(), entries.end(),
              [](const SyncEntry& a, const SyncEntry& b) { return a.uid < b.uid; });
    SyncPlanner planner(shared, starts[i], last, std::move(entries), layout.ReadOf(i));
    entries = {};
    return planner.Run();
  };
  bool ok = true;
  const bool whole = input.state->ForEach(
      [&](SyncEntry& e) {
        if (e.date == 0 && moved_early.count(e.uid)) return true;
        const std::size_t chunk = chunk_of(e.date);
        while (ok && next < chunk) ok = plan_chunk();
        entries.push_back(std::move(e));
        return ok;
      },
      &plan.error);
  if (!whole) return;
  while (ok && next < starts.size()) ok = plan_chunk();
  if (!ok) return;
  std::sort(shared.of_no_day.begin(), shared.of_no_day.end(),
            [](const auto& a, const auto& b) { return PlaceBefore(a.first, b.first); });
  for (const auto& [e, writes] : shared.of_no_day) plan.spool.Add(e, writes);
  shared.of_no_day = {};
  if (plan.spool.error() != 0 && plan.error.empty()) {
    plan.error = "cannot keep the new state in a scratch file: " +
                 platform::ErrnoText(plan.spool.error()) + "; nothing changed";
  }
  if (plan.error.empty()) set.read_failed(&plan.error);
}

void DaySpool::Add(const PlannedDay& planned) {
  const Day& day = planned.day;
  const auto put = [this](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) pending_ += static_cast<char>(value >> (8 * i) & 0xff);
  };
  put(static_cast<std::uint32_t>(day.date));
  put(static_cast<std::uint32_t>(day.am));
  put(static_cast<std::uint32_t>(day.pm));
  put(planned.exists ? 1 : 0);
  for (const std::string& line : day.lines) {
    put(static_cast<std::uint32_t>(line.size()));
    pending_ += line;
  }
  put(static_cast<std::uint32_t>(day.remark.size()));
  pending_ += day.remark;
  ++count_;
  if (pending_.size() >= (1 << 16) && error_ == 0) {
    error_ = file_.Open();
    if (error_ == 0) error_ = file_.Append(pending_);
    pending_.clear();
  }
}

bool DaySpool::Next(PlannedDay* planned, std::string* why) {
  if (given_ == 0 && offset_ == 0 && !pending_.empty() && error_ == 0) {
    error_ = file_.Open();
    if (error_ == 0) error_ = file_.Append(pending_);
    pending_.clear();
  }
  if (error_ != 0) {
    *why = "cannot keep the days to save in a scratch file: " + platform::ErrnoText(error_);
    return false;
  }
  if (given_ == count_) return false;
  // Takes `n` bytes at the cursor, read a piece at a time.
  const auto take = [this](void* out, std::size_t n) {
    while (buffer_.size() - at_ < n) {
      buffer_.erase(0, at_);
      at_ = 0;
      const std::size_t had = buffer_.size();
      buffer_.resize(had + (1 << 16));
      const long got = file_.ReadAt(offset_, buffer_.data() + had, 1 << 16);
      buffer_.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
      if (got <= 0) {
        error_ = got < 0 ? static_cast<int>(-got) : EIO;
        return false;
      }
      offset_ += static_cast<std::uint64_t>(got);
    }
    std::copy_n(buffer_.data() + at_, n, static_cast<char*>(out));
    at_ += n;
    return true;
  };
  const auto get = [&](std::uint32_t* value) {
    unsigned char bytes[4];
    if (!take(bytes, 4)) return false;
    *value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return true;
  };
  const auto text = [&](std::string* out) {
    std::uint32_t n = 0;
    if (!get(&n) || n > (1u << 20)) return false;
    out->assign(n, ' ');
    return take(out->data(), n);
  };
  std::uint32_t date = 0, am = 0, pm = 0, exists = 0;
  bool whole = get(&date) && get(&am) && get(&pm) && get(&exists);
  Day& day = planned->day;
  for (std::string& line : day.lines) whole = whole && text(&line);
  whole = whole && text(&day.remark);
  if (!whole) {
    if (error_ == 0) error_ = EIO;
    *why = "cannot read the days to save back from their scratch file: " +
           platform::ErrnoText(error_);
    return false;
  }
  day.date = static_cast<std::int32_t>(date);
  day.am = static_cast<int>(am);
  day.pm = static_cast<int>(pm);
  planned->exists = exists != 0;
  planned->changes.clear();
  ++given_;
  return true;
}

void LineSpool::Add(const std::string& line) {
  pending_ += line;
  pending_ += '\n';
  ++count_;
  if (pending_.size() >= (1 << 16) && error_ == 0) {
    error_ = file_.Open();
    if (error_ == 0) error_ = file_.Append(pending_);
    pending_.clear();
  }
}

bool LineSpool::ForEach(const std::function<void(const std::string& line)>& visit) {
  std::string buffer;
  std::string line;
  for (std::uint64_t offset = 0; error_ == 0 && offset < file_.size();) {
    buffer.resize(1 << 16);
    const long got = file_.ReadAt(offset, buffer.data(), buffer.size());
    if (got <= 0) {
      error_ = got < 0 ? static_cast<int>(-got) : EIO;
      break;
    }
    offset += static_cast<std::uint64_t>(got);
    for (long i = 0; i < got; ++i) {
      if (buffer[static_cast<std::size_t>(i)] != '\n') {
        line += buffer[static_cast<std::size_t>(i)];
        continue;
      }
      visit(line);
      line.clear();
    }
  }
  if (error_ != 0) return false;
  // The lines not yet in the file.
  for (const char c : pending_) {
    if (c != '\n') {
      line += c;
      continue;
    }
    visit(line);
    line.clear();
  }
  return true;
}

void StateSpool::Add(const SyncEntry& entry, const std::vector<SyncFileWrite>& writes) {
  AppendStateRecord(entry, identity_, &pending_);
  // Then the files to write: how many, and for each its value.
  pending_ += static_cast<char>(std::min<std::size_t>(writes.size(), 255));
  for (std::size_t i = 0; i < writes.size() && i < 255; ++i) {
    const SyncFileWrite& w = writes[i];
    const auto date = static_cast<std::uint32_t>(w.date);
    const auto length = static_cast<std::uint32_t>(w.text.size());
    const unsigned char fixed[11] = {
        static_cast<unsigned char>(date), static_cast<unsigned char>(date >> 8),
        static_cast<unsigned char>(date >> 16), static_cast<unsigned char>(date >> 24),
        static_cast<unsigned char>(w.slot), static_cast<unsigned char>(w.count),
        static_cast<unsigned char>((w.text_only ? 1 : 0) | (w.exclude ? 2 : 0)),
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    pending_.append(reinterpret_cast<const char*>(fixed), sizeof fixed).append(w.text);
  }
  ++count_;
  if (pending_.size() >= (1 << 16)) Flush();
}

bool StateSpool::Flush() {
  if (error_ == 0 && !pending_.empty()) {
    if (const int error = file_.Open(); error != 0) error_ = error;
    if (error_ == 0) error_ = file_.Append(pending_);
  }
  pending_.clear();
  return error_ == 0;
}

namespace {

// The writes after an entry in a spool, from `at`; false when they are not
// there whole.
bool TakeWrites(std::string_view bytes, std::size_t* at, std::vector<SyncFileWrite>* writes) {
  writes->clear();
  std::size_t k = *at;
  if (k >= bytes.size()) return false;
  const std::size_t n = static_cast<unsigned char>(bytes[k++]);
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes.size() - k < 11) return false;
    const auto* f = reinterpret_cast<const unsigned char*>(bytes.data() + k);
    SyncFileWrite w;
    w.date = static_cast<std::int32_t>(f[0] | f[1] << 8 | f[2] << 16 |
                                       static_cast<std::uint32_t>(f[3]) << 24);
    w.slot = f[4];
    w.count = f[5];
    w.text_only = (f[6] & 1) != 0;
    w.exclude = (f[6] & 2) != 0;
    const std::size_t length =
        f[7] | f[8] << 8 | f[9] << 16 | static_cast<std::size_t>(f[10]) << 24;
    k += 11;
    if (bytes.size() - k < length) return false;
    w.text.assign(bytes.data() + k, length);
    k += length;
    writes->push_back(std::move(w));
  }
  *at = k;
  return true;
}

}  // namespace

bool StateSpool::ForEach(const Visitor& visit) {
  if (!Flush()) return false;
  std::string buffer;
  std::uint64_t offset = 0;
  std::size_t at = 0;
  SyncEntry e;
  std::vector<SyncFileWrite> writes;
  for (std::uint64_t given = 0; given < count_; ++given) {
    for (;;) {
      std::size_t k = at;
      if (TakeStateRecord(buffer, &k, identity_, &e) && TakeWrites(buffer, &k, &writes)) {
        at = k;
        break;
      }
      buffer.erase(0, at);
      at = 0;
      const std::size_t had = buffer.size();
      buffer.resize(had + (1 << 16));
      const long got = file_.ReadAt(offset, buffer.data() + had, 1 << 16);
      if (got <= 0) {
        error_ = got < 0 ? static_cast<int>(-got) : EIO;
        return false;
      }
      buffer.resize(had + static_cast<std::size_t>(got));
      offset += static_cast<std::uint64_t>(got);
    }
    if (!visit(e, writes)) return false;
  }
  return true;
}

EntrySource StateSpool::Entries() {
  return [this](const EntryVisitor& visit) {
    return ForEach([&visit](SyncEntry& e, std::vector<SyncFileWrite>&) { return visit(e); });
  };
}

}  // namespace tools
