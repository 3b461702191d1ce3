#include "tools/files/sync/sync_plan.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

#include "shell/values.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/text_code.h"
#include "tools/files/set/text_digest.h"
#include "tools/files/sync/day_items.h"
#include "tools/files/sync/vdir_patch.h"

namespace tools {

namespace {

using Item = DayItem;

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

class SyncPlanner {
 public:
  SyncPlanner(SyncInput& input, SoundSet& set) : in_(input), set_(set) {}

  SyncPlan Run() {
    plan_.state.vdir = in_.state.vdir;
    plan_.state.window_first = in_.window.first;
    plan_.state.window_last = in_.window.last;
    for (SyncEntry& e : in_.state.entries) {
      if (e.placed && !e.carried) places_[PlaceOf(e.date, e.slot)] = e.uid;
      std::string uid = e.uid;
      entries_.emplace(std::move(uid), std::move(e));
    }
    in_.state.entries = {};
    ReadRemote();
    if (!ReadLocal()) return std::move(plan_);
    FirstPass();
    local_ = {};  // the second pass reads the days again
    if (!SecondPass()) return std::move(plan_);
    for (const std::int32_t date : changed_) {
      PlannedDay planned;
      planned.day = days_.at(date);
      planned.day.am = CountMorning(planned.day);
      planned.day.pm = CountAfternoon(planned.day);
      planned.exists = set_.HasRecord(date);
      plan_.days.push_back(std::move(planned));
    }
    // Taken out one by one, so that the map shrinks as the list grows.
    plan_.state.entries.reserve(entries_.size());
    while (!entries_.empty()) {
      plan_.state.entries.push_back(std::move(entries_.extract(entries_.begin()).mapped()));
    }
    // Each file to write names its entry, found by UID in the list in UID
    // order.
    for (SyncFileWrite& w : plan_.writes) {
      const auto at = std::lower_bound(
          plan_.state.entries.begin(), plan_.state.entries.end(), w.uid,
          [](const SyncEntry& e, const std::string& uid) { return e.uid < uid; });
      w.entry = static_cast<std::size_t>(at - plan_.state.entries.begin());
      w.uid = std::string();
    }
    return std::move(plan_);
  }

 private:
  struct Remote {
    const RemoteFile* file = nullptr;
    Item landed;  // the value it takes in the days
    const VdirOccurrence* occurrence = nullptr;  // of a series: which
  };

  // The key of an occurrence of a series: the series' UID and the moment.
  static std::string OccurrenceUid(const std::string& uid, const std::string& key) {
    return uid + "\t" + key;
  }
  static bool IsOccurrence(const std::string& uid) { return uid.find('\t') != std::string::npos; }
  bool InWindow(std::int32_t date) const {
    return in_.window.first == 0 || (date >= in_.window.first && date <= in_.window.last);
  }

  void Report(std::string what) { plan_.reports.push_back(std::move(what)); }
  void Say(std::string what) { plan_.decisions.push_back(std::move(what)); }

  void ReadRemote() {
    SyncEntriesByName by_name;
    for (const auto& [uid, e] : entries_) by_name.Add(e);
    by_name.Sort();
    for (const RemoteFile& f : in_.files) {
      if (!f.read) {
        // Unchanged since the last sync: each item of the file (the
        // occurrences of a series share it) stands as the state has it.
        for (const SyncEntry* e : by_name.FindAll(f.entry.name)) {
          remote_[e->uid] = Remote{&f, MakeItem(e->date, e->slot, 0, "")};
        }
        continue;
      }
      if (!f.understood()) {
        Report(f.entry.name + " is left as it is: " + f.item->problem);
        for (const SyncEntry* e : by_name.FindAll(f.entry.name)) held_.insert(e->uid);
        continue;
      }
      const VdirEvent& ev = f.item->event;
      if (const auto other = remote_.find(ev.uid); other != remote_.end()) {
        Report(f.entry.name + " is left as it is: its UID is that of " +
               other->second.file->entry.name + " too");
        continue;
      }
      if (ev.recurs && in_.window.first != 0) {
        // A series: an item for each occurrence in the window, by the
        // moment it stands for.
        for (const VdirOccurrence& o : ev.occurrences) {
          VdirEvent one;
          one.date = o.date;
          one.first_slot = o.first_slot;
          one.slot_count = o.slot_count;
          one.text = o.text;
          Remote r{&f, Landed(one)};
          r.occurrence = &o;
          remote_[OccurrenceUid(ev.uid, o.key)] = r;
        }
        // The series itself is known as an item of the vdir only, so that
        // its file is not read again while it is unchanged.
        VdirEvent none;
        remote_[ev.uid] = Remote{&f, Landed(none)};
        continue;
      }
      remote_[ev.uid] = Remote{&f, Landed(ev)};
    }
  }

  static Item Landed(const VdirEvent& ev) { return LandedItem(ev); }

  // The UID for a new item at `place`: the set's own, or when another item
  // (here or in the vdir) has it already, a numbered variant.
  std::string FreshUid(const Item& item) {
    const std::string own = item.slot == 0 ? RemarkUid(in_.identity, item.date)
                                           : LineUid(in_.identity, item.date, item.slot);
    std::string uid = own;
    for (int n = 2; entries_.count(uid) || taken_.count(uid) || remote_.count(uid); ++n) {
      const std::size_t dash = own.rfind('-');
      uid = own.substr(0, dash) + "-" + std::to_string(n) + own.substr(dash);
    }
    taken_.insert(uid);
    return uid;
  }

  std::string UidAt(const Item& item) {
    const auto at = places_.find(item.place());
    if (at != places_.end()) return at->second;
    const auto fresh = fresh_places_.find(item.place());
    if (fresh != fresh_places_.end()) return fresh->second;
    // The set's own UID names this place and no other, and becomes known
    // (in entries_) only together with the place: given out while no one
    // has it, it is not kept, as the next time gives it again.
    const std::string own = item.slot == 0 ? RemarkUid(in_.identity, item.date)
                                           : LineUid(in_.identity, item.date, item.slot);
    if (!entries_.count(own) && !taken_.count(own) && !remote_.count(own)) return own;
    const std::string uid = FreshUid(item);
    fresh_places_[item.place()] = uid;
    return uid;
  }

  // An item new in the days that holds just what a new file of the vdir
  // holds, where that file puts it, is that file's item: so it is when a
  // sync was cut short after it saved the days, or the state file was lost.
  //
  // What is kept of each item is its place, span and digest; its text is
  // read again from its day when a message shows it.
  bool ReadLocal() {
    std::map<Place, std::string> unclaimed;
    for (const auto& [uid, r] : remote_) {
      if (!entries_.count(uid) && r.file->read && r.landed.date != 0) {
        unclaimed.try_emplace(r.landed.place(), uid);
      }
    }
    return set_.ForEachDay(
        [&](const Day& day) {
          for (std::string& piece : PartsOf(TrimmedRight(day.remark)).pieces) {
            pieces_.insert({day.date, PieceDigest(piece)});
            piece_texts_[day.date].push_back(std::move(piece));
          }
          std::vector<Item> items = ItemsOf(day, KnownStart());
          FindMoves(day.date, items);
          for (Item& item : items) {
            const auto match = unclaimed.find(item.place());
            if (!places_.count(item.place()) && match != unclaimed.end() &&
                remote_.at(match->second).landed.digest == item.digest) {
              fresh_places_[item.place()] = match->second;
              taken_.insert(match->second);
            }
            const std::string uid = UidAt(item);
            item.text = std::string();
            local_.emplace(uid, std::move(item));
          }
          return true;
        },
        &plan_.error);
  }

  // Whether an item the state knows begins at the half hour.
  KnownStarts KnownStart() const {
    return [this](std::int32_t date, int slot, const std::string& text) {
      const auto at = places_.find(PlaceOf(date, slot));
      if (at == places_.end()) return false;
      const auto e = entries_.find(at->second);
      return e != entries_.end() && DigestOfText(e->second.local_digest, slot, text);
    };
  }

  // A known item no longer at its half hour, whose text is typed again at
  // another half hour of the same day where no known item was, has moved
  // there: it keeps its UID and file.
  void FindMoves(std::int32_t date, const std::vector<Item>& items) {
    std::vector<const Item*> arrived;
    for (const Item& item : items) {
      if (item.slot != 0 && !places_.count(item.place())) arrived.push_back(&item);
    }
    if (arrived.empty()) return;
    std::set<Place> here;
    for (const Item& item : items) here.insert(item.place());
    for (auto at = places_.lower_bound(PlaceOf(date, 1));
         at != places_.end() && at->first <= PlaceOf(date, storage::kSlotsPerDay);) {
      const auto e = entries_.find(at->second);
      if (here.count(at->first) || e == entries_.end()) {
        ++at;
        continue;
      }
      const Item* moved = nullptr;
      for (const Item* item : arrived) {
        if (DigestOfText(e->second.local_digest, item->slot, item->text)) {
          moved = item;
          break;
        }
      }
      if (moved == nullptr) {
        ++at;
        continue;
      }
      arrived.erase(std::find(arrived.begin(), arrived.end(), moved));
      const std::string uid = at->second;
      at = places_.erase(at);
      places_[moved->place()] = uid;
    }
  }

  // A local item with its text, from its day as the set holds it (the day
  // is read once and kept, as one about to change).
  Item WithText(const Item& item) {
    const Day& day = DayFor(item.date);
    Item full = item;
    if (item.slot == 0) {
      full.text = PartsOf(TrimmedRight(day.remark)).own;
    } else {
      full.text = TrimmedRight(day.lines[item.slot - 1]);
    }
    return full;
  }

  Here HereOf(const std::string& uid, const SyncEntry* e) const {
    const bool here = local_.count(uid) > 0;
    if (e == nullptr) return here ? Here::kNew : Here::kAbsent;
    if (e->carried) {
      // A piece of a remark is there or not; what it becomes when edited is
      // text of the remark's own (it is never sent as this item's).
      return pieces_.count({e->date, e->local_digest}) ? Here::kSame : Here::kAbsent;
    }
    if (!e->placed) return Here::kAbsent;
    if (!here) return Here::kBlanked;
    const Item& now = local_.at(uid);
    // An edit here of an item that is never sent stays a change here.
    return now.digest == e->local_digest && now.place() == PlaceOf(e->date, e->slot) &&
                   !e->edited_here
               ? Here::kSame
               : Here::kChanged;
  }

  There ThereOf(const std::string& uid, const SyncEntry* e) const {
    const auto r = remote_.find(uid);
    if (e == nullptr) return r == remote_.end() ? There::kAbsent : There::kNew;
    if (r == remote_.end() || e->name.empty()) return There::kDeleted;
    const RemoteFile& f = *r->second.file;
    if (!f.read) return There::kSame;
    if (f.entry.name == e->name && f.digest == e->remote_digest) return There::kSame;
    // Written anew but holding the value both sides agreed on last time (a
    // server that writes the event its own way, a sync cut short): no change.
    const Item& landed = r->second.landed;
    const bool agreed = e->placed && landed.digest == e->local_digest &&
                        landed.place() == PlaceOf(e->date, e->slot);
    return agreed ? There::kSame : There::kChanged;
  }

  // The day as it becomes: read from the set the first time it is asked
  // for, kept from then on.
  Day& DayFor(std::int32_t date) {
    auto at = days_.find(date);
    if (at == days_.end()) {
      std::optional<Day> stored = set_.DayAt(date);
      at = days_.emplace(date, stored ? std::move(*stored) : BlankDay(date)).first;
    }
    return at->second;
  }

  void Blank(const Item& item) {
    Day& day = DayFor(item.date);
    if (item.slot == 0) {
      day.remark.assign(storage::kRemarkLength, ' ');
    } else {
      for (int s = item.slot; s < item.slot + item.count; ++s) {
        day.lines[s - 1].assign(storage::kLineLength, ' ');
      }
    }
    changed_.insert(item.date);
    places_.erase(item.place());
  }

  // Adds a piece to the end of a day's remark, after a blank, as far as
  // there is room; a piece the remark holds already is not added again (a
  // sync cut short and run again adds nothing twice). The piece as the
  // remark holds it; empty when there was no room at all.
  std::string AddToRemark(std::int32_t date, const std::string& piece, const std::string& source) {
    Day& day = DayFor(date);
    const std::string remark = TrimmedRight(day.remark);
    for (const std::string& there : PartsOf(remark).pieces) {
      if (there == piece) return piece;
    }
    const std::string gap = remark.empty() ? "" : " ";
    const std::size_t used = remark.size() + gap.size();
    const std::size_t room = used < storage::kRemarkLength ? storage::kRemarkLength - used : 0;
    std::string added = piece;
    if (added.size() > room) {
      Report(source + ": the remark of " + IsoDate(date) + " has room for " +
             std::to_string(room) + " more characters; the rest, " +
             Shown(piece.substr(room)) + ", stays in the vdir only");
      added.resize(room);
    }
    added = TrimmedRight(added);
    if (added.empty() || !MarkerAt(added, 0)) return "";
    day.remark = quendaro::Fit(remark + gap + added, storage::kRemarkLength);
    changed_.insert(date);
    return added;
  }

  // Takes the piece of digest `digest` out of the remark of `date`.
  void RemovePiece(std::int32_t date, std::uint64_t digest) {
    Day& day = DayFor(date);
    const RemarkParts parts = PartsOf(TrimmedRight(day.remark));
    std::string remark = parts.own;
    bool removed = false;
    for (const std::string& piece : parts.pieces) {
      if (!removed && PieceDigest(piece) == digest) {
        removed = true;
        continue;
      }
      remark += (remark.empty() ? "" : " ") + piece;
    }
    if (!removed) return;
    day.remark = quendaro::Fit(remark, storage::kRemarkLength);
    changed_.insert(date);
    pieces_.erase({date, digest});
  }

  static std::string Marker(const Item& item, bool conflict) {
    std::string marker = conflict ? "[sync conflict" : "[sync";
    if (item.slot != 0) marker += " " + SlotTime(item.slot);
    return marker + "] " + item.text;
  }

  void FileEntry(SyncEntry* e, const RemoteFile& f) {
    e->name = f.entry.name;
    e->size = f.entry.size;
    e->mtime_ns = f.entry.mtime_ns;
    e->inode = f.entry.inode;
    if (f.read) e->remote_digest = f.digest;
  }

  // Puts an event from the vdir into the days: into its half hours when
  // they are free, else into the remark with a marker.
  void Bring(const std::string& uid, const Remote& r) {
    const VdirEvent& ev = r.file->item->event;
    const Item& item = r.landed;
    const std::string source = r.file->entry.name;
    const std::string& full = r.occurrence ? r.occurrence->text : ev.text;
    if (ev.recurs && r.occurrence == nullptr && in_.window.first != 0) {
      // The series itself: known in the vdir only, its days are its
      // occurrences.
      SyncEntry e = NewEntry(uid, item);
      e.placed = false;
      e.kept_there = true;
      FileEntry(&e, *r.file);
      entries_[uid] = e;
      return;
    }
    if (told_.insert(source).second) {  // once for a file, not for each occurrence
      for (const std::string& why : ev.inexact) Report(source + ": " + why);
      if (TrimmedRight(full).size() > item.text.size()) {
        Report(source + ": " + Shown(TrimmedRight(full)) + " is cut to " + Shown(item.text));
      }
    }
    SyncEntry e = NewEntry(uid, item);
    e.placed = false;
    // A series is shown by its first occurrence, and its file is not
    // written from here: an edit of that one day would change every day.
    e.kept_there = ev.recurs && r.occurrence == nullptr;
    FileEntry(&e, *r.file);
    const auto occupied = [&](Place p) {
      const auto at = places_.find(p);
      return at != places_.end() && at->second != uid;
    };
    if (item.date == 0) {
      entries_[uid] = e;  // kept in the vdir only
      return;
    }
    if (item.text.empty()) {
      Report(source + ": the event has no text; it stays in the vdir only");
      entries_[uid] = e;
      return;
    }
    Day& day = DayFor(item.date);
    if (item.slot == 0) {
      if (IsBlank(day.remark) && !occupied(item.place())) {
        day.remark = quendaro::Fit(item.text, storage::kRemarkLength);
        changed_.insert(item.date);
        Settle(uid, item, e);
        Say("take " + Describe(item) + " from " + source);
        return;
      }
    } else if (IsBlank(day.lines[item.slot - 1]) && !occupied(item.place())) {
      int count = 0;
      while (count < item.count && IsBlank(day.lines[item.slot - 1 + count])) {
        day.lines[item.slot - 1 + count] = quendaro::Fit(item.text, storage::kLineLength);
        ++count;
      }
      const Item placed = MakeItem(item.date, item.slot, count, item.text);
      if (count < item.count) {
        Report(source + ": " + Describe(item) + " meets another text at " +
               SlotTime(item.slot + count) + "; it is shown as " +
               When(item.date, item.slot, count));
      }
      changed_.insert(item.date);
      Settle(uid, placed, e);
      Say("take " + Describe(placed) + " from " + source);
      return;
    }
    // In the remark it is a piece of text that sync put there, not a place
    // of its own: its file stays as it is, whatever becomes of the piece.
    const std::string piece = AddToRemark(item.date, Marker(item, false), source);
    Report(source + ": " + When(item.date, item.slot, item.count) +
           " holds another text; " + Shown(item.text) + " goes to the remark");
    Say("take " + Describe(item) + " from " + source + " into the remark");
    if (!piece.empty()) {
      e.carried = true;
      e.local_digest = PieceDigest(piece);
      pieces_.insert({item.date, e.local_digest});
    }
    entries_[uid] = e;
  }

  void Settle(const std::string& uid, const Item& placed, SyncEntry e) {
    e.placed = true;
    e.carried = false;
    e.date = placed.date;
    e.slot = placed.slot;
    e.local_digest = placed.digest;
    entries_[uid] = e;
    places_[placed.place()] = uid;
  }

  void FirstPass() {
    FindEditedPieces();
    std::vector<std::pair<std::string, const Remote*>> to_place;
    std::vector<std::pair<std::string, const Remote*>> to_keep_both;
    // Every UID of the three maps in order, each once: a walk over the
    // three together. Each step changes entries_ only at its own UID, which
    // the walk has passed by then.
    auto next_entry = entries_.begin();
    auto next_local = local_.begin();
    auto next_remote = remote_.begin();
    for (;;) {
      const std::string* least = nullptr;
      if (next_entry != entries_.end()) least = &next_entry->first;
      if (next_local != local_.end() && (!least || next_local->first < *least)) {
        least = &next_local->first;
      }
      if (next_remote != remote_.end() && (!least || next_remote->first < *least)) {
        least = &next_remote->first;
      }
      if (least == nullptr) break;
      const std::string uid = *least;
      if (next_entry != entries_.end() && next_entry->first == uid) ++next_entry;
      if (next_local != local_.end() && next_local->first == uid) ++next_local;
      if (next_remote != remote_.end() && next_remote->first == uid) ++next_remote;
      if (held_.count(uid)) continue;
      const auto s = entries_.find(uid);
      const SyncEntry* e = s == entries_.end() ? nullptr : &s->second;
      // An occurrence the window has moved past is forgotten, and stays in
      // the days as it is.
      if (e != nullptr && IsOccurrence(uid) && !InWindow(e->date) && !remote_.count(uid)) {
        if (e->placed && !e->carried) places_.erase(PlaceOf(e->date, e->slot));
        entries_.erase(s);
        continue;
      }
      const Here here = HereOf(uid, e);
      const There there = ThereOf(uid, e);
      const auto l = local_.find(uid);
      const auto r = remote_.find(uid);
      const bool read = r != remote_.end() && r->second.file->read && r->second.file->understood();
      const bool equal = l != local_.end() && read && l->second.digest == r->second.landed.digest &&
                         l->second.place() == r->second.landed.place();
      const Decision d = Decide(here, there, equal, in_.prefer);
      if (in_.hold_days && (d.action == Action::kWriteHere || d.action == Action::kBlankHere ||
                            d.action == Action::kKeepBoth)) {
        ++plan_.waiting;
        held_.insert(uid);  // neither written nor removed there, nor forgotten
        continue;
      }
      if (d.conflict) {
        ++plan_.conflicts;
        Conflict(uid, d.action, l == local_.end() ? nullptr : &l->second,
                 r == remote_.end() ? nullptr : &r->second, e);
      }
      switch (d.action) {
        case Action::kNothing:
          if (e != nullptr && r != remote_.end() && r->second.file->read) {
            FileEntry(&s->second, *r->second.file);  // touched, not changed
          }
          // A piece taken out of its remark here: the item lives on in the
          // vdir only, its file as it is.
          if (e != nullptr && e->carried && here == Here::kAbsent) s->second.carried = false;
          break;
        case Action::kRecord: {
          SyncEntry fresh = NewEntry(uid, l->second);
          // Alike again: no edit now.
          fresh.kept_there = r->second.file->item->event.recurs && !IsOccurrence(uid);
          FileEntry(&fresh, *r->second.file);
          Settle(uid, l->second, fresh);
          break;
        }
        case Action::kWriteThere:
          if (r != remote_.end()) {
            SyncEntry& kept = entries_.try_emplace(uid, NewEntry(uid, l->second)).first->second;
            FileEntry(&kept, *r->second.file);
            rewrite_.insert(uid);
          } else if (e != nullptr) {
            s->second.name.clear();
          }
          break;
        case Action::kDeleteThere:
          if (e->kept_there) {
            Report(e->name + " is left as it is in the vdir: it is a series, and one of its "
                   "days was blanked here");
            places_.erase(PlaceOf(e->date, e->slot));
            s->second.placed = false;
            break;
          }
          if (IsOccurrence(uid)) {
            // One day of a series blanked: an EXDATE, the rest left as it is.
            ExcludeOccurrence(&s->second);
            break;
          }
          Say("delete " + e->name + " (" + IsoDate(e->date) + ", blanked here)");
          plan_.deletes.push_back(r->second.file->entry.name);
          places_.erase(PlaceOf(e->date, e->slot));
          entries_.erase(s);
          break;
        case Action::kWriteHere:
          if (l != local_.end()) Blank(l->second);
          if (e != nullptr && e->carried) RemovePiece(e->date, e->local_digest);
          to_place.emplace_back(uid, &r->second);
          break;
        case Action::kBlankHere:
          if (e->carried) {
            Say("take the piece of " + (e->name.empty() ? uid : e->name) + " out of the remark of " +
                IsoDate(e->date) + " (it is gone from the vdir)");
            RemovePiece(e->date, e->local_digest);
          } else {
            Say("blank " + Describe(WithText(l->second)) + " (" +
                (e->name.empty() ? uid : e->name) + " is gone from the vdir)");
            Blank(l->second);
          }
          entries_.erase(s);
          break;
        case Action::kKeepBoth: {
          // Neither side's text is lost on either side: theirs stays in its
          // file and goes to the remark here; ours leaves the item and goes
          // out as an item of its own (a new UID for its place).
          SyncEntry& kept = entries_.try_emplace(uid, NewEntry(uid, l->second)).first->second;
          FileEntry(&kept, *r->second.file);
          places_.erase(l->second.place());
          if (e != nullptr && e->placed) places_.erase(PlaceOf(e->date, e->slot));
          kept.placed = false;
          kept.date = l->second.date;
          to_keep_both.emplace_back(uid, &r->second);
          break;
        }
        case Action::kForget:
          if (e != nullptr && e->placed) places_.erase(PlaceOf(e->date, e->slot));
          entries_.erase(uid);
          break;
      }
    }
    // Blanked first, placed after: an event may move to where another left.
    for (const auto& [uid, r] : to_place) Bring(uid, *r);
    for (const auto& [uid, r] : to_keep_both) {
      const Item& ours = local_.at(uid);
      const std::string piece = AddToRemark(ours.date, Marker(r->landed, true), r->file->entry.name);
      if (!piece.empty()) {
        SyncEntry& theirs = entries_.at(uid);
        theirs.carried = true;
        theirs.date = ours.date;
        theirs.local_digest = PieceDigest(piece);
        pieces_.insert({ours.date, theirs.local_digest});
      }
      // Ours is new to the state: its UID is given afresh.
      local_.erase(uid);
    }
  }

  // A piece of a remark edited here: of the pieces sync put into one
  // remark that are gone, one whose marker begins exactly one piece no item
  // knows has become that piece; its event gets the new text (its times
  // stay). Where that cannot be told (two alike), nothing is sent: both
  // texts are kept, the edit here and the event there.
  void FindEditedPieces() {
    for (const auto& [date, texts] : piece_texts_) {
      std::set<std::uint64_t> known;
      std::vector<SyncEntry*> gone;
      for (auto& [uid, e] : entries_) {
        if (e.date != date) continue;
        if (e.carried) known.insert(e.local_digest);
        // (Not an occurrence of a series: its piece has no times of its own
        // to give an override.)
        if (e.carried && !pieces_.count({date, e.local_digest}) && !held_.count(uid) &&
            !e.name.empty() && !IsOccurrence(uid) && ThereOf(uid, &e) == There::kSame) {
          gone.push_back(&e);
        }
      }
      std::vector<const std::string*> unknown;
      for (const std::string& piece : texts) {
        if (!known.count(PieceDigest(piece))) unknown.push_back(&piece);
      }
      for (SyncEntry* e : gone) {
        const std::string time = e->slot == 0 ? "" : " " + SlotTime(e->slot);
        const std::string plain = "[sync" + time + "] ";
        const std::string conflict = "[sync conflict" + time + "] ";
        const std::string* found = nullptr;
        int matches = 0, rivals = 0;
        for (const std::string* piece : unknown) {
          if (piece->rfind(plain, 0) == 0 || piece->rfind(conflict, 0) == 0) {
            found = piece;
            ++matches;
          }
        }
        for (const SyncEntry* other : gone) rivals += other->slot == e->slot ? 1 : 0;
        if (matches != 1 || rivals != 1) continue;
        const std::size_t text_at = found->find("] ") + 2;
        SyncFileWrite write{0, e->uid, e->date, e->slot, 1, found->substr(text_at), true, false};
        plan_.writes.push_back(std::move(write));
        e->local_digest = PieceDigest(*found);
        pieces_.insert({date, e->local_digest});
        unknown.erase(std::find(unknown.begin(), unknown.end(), found));
      }
    }
  }

  void Conflict(const std::string& uid, Action action, const Item* ours, const Remote* theirs,
                const SyncEntry* e) {
    const std::string name = theirs ? theirs->file->entry.name : e ? e->name : uid;
    const std::string here = ours ? Describe(WithText(*ours)) : "blanked here";
    const std::string there = theirs ? Shown(theirs->landed.text) : "deleted there";
    std::string outcome;
    switch (action) {
      case Action::kKeepBoth:
        outcome = "theirs is kept in its file and goes to the remark, ours is sent as an event of "
                  "its own";
        break;
      case Action::kWriteThere: outcome = "ours is kept and sent"; break;
      case Action::kWriteHere: outcome = "theirs is taken"; break;
      case Action::kBlankHere: outcome = "the line is blanked"; break;
      case Action::kDeleteThere: outcome = "the file is deleted"; break;
      default: outcome = ActionName(action);
    }
    Report("conflict: " + name + " changed on both sides (here: " + here + "; there: " + there +
           "); " + outcome);
  }

  // Each day as it will be saved, in date order: the set's days as they
  // are read, the changed ones (and those new to the set) from days_.
  bool SecondPass() {
    std::vector<const SyncEntry*> seen;
    auto unstored = days_.begin();
    const auto before = [&](std::int32_t date) {
      for (; unstored != days_.end() && unstored->first < date; ++unstored) {
        if (!set_.HasRecord(unstored->first)) SendChanged(unstored->second, &seen);
      }
    };
    const bool read = set_.ForEachDay(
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
  void SendChanged(const Day& day, std::vector<const SyncEntry*>* seen) {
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
      SyncFileWrite write{0, uid, item.date, item.slot, item.count, item.text, false, false};
      // The file's size and digest are the writer's to fill in, from the
      // bytes it writes.
      SyncEntry e;
      e.uid = uid;
      e.date = item.date;
      e.slot = item.slot;
      e.local_digest = item.digest;
      e.name = name;
      plan_.writes.push_back(std::move(write));  // its decision is told from it
      SyncEntry& kept = entries_[uid];
      kept = std::move(e);
      seen->push_back(&kept);
    }
  }

  // An occurrence of a series blanked here: taken out of the series (an
  // EXDATE); its entry stays, as one of the vdir only, until the next sync
  // finds it gone there too.
  void ExcludeOccurrence(SyncEntry* e) {
    SyncFileWrite write{0, e->uid, e->date, e->slot, 0, "", false, true};
    plan_.last_decisions.push_back("take " + IsoDate(e->date) + " out of the series in " +
                                   e->name + " (blanked here)");
    plan_.writes.push_back(std::move(write));
    if (e->placed) places_.erase(PlaceOf(e->date, e->slot));
    e->placed = false;
  }

  // Removes the files of items that are no longer in the days.
  void ForgetUnseen(const std::vector<const SyncEntry*>& seen) {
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
          plan_.last_decisions.push_back("delete " + e.name + " (" + IsoDate(e.date) +
                                         ", no longer in the days)");
          plan_.deletes.push_back(e.name);
        }
        at = entries_.erase(at);
      } else {
        ++at;
      }
    }
  }

  SyncInput& in_;
  SoundSet& set_;
  std::map<std::int32_t, Day> days_;  // the days read so far (to change or show), as they become
  std::set<std::int32_t> changed_;  // dates to save
  std::map<std::string, SyncEntry> entries_;  // by UID: the state as it becomes
  std::map<Place, std::string> places_;       // the UID of the item placed there
  std::map<std::string, Item> local_;         // by UID: the days' items at the start
  std::map<std::string, Remote> remote_;      // by UID: the vdir's items
  std::set<std::string> held_;     // items whose file cannot be read: left alone
  std::set<std::string> taken_;    // UIDs given to new items
  std::map<Place, std::string> fresh_places_;  // and where those items sit
  std::set<std::string> rewrite_;  // items whose file must get our value
  std::set<std::pair<std::int32_t, std::uint64_t>> pieces_;  // the remarks' pieces: date, digest
  std::map<std::int32_t, std::vector<std::string>> piece_texts_;  // and their texts, by date
  std::set<std::string> told_;  // files whose inexactness was reported
  SyncPlan plan_;
};

}  // namespace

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

SyncPlan PlanSync(SyncInput& input, SoundSet& set) {
  SyncPlan plan = SyncPlanner(input, set).Run();
  if (plan.error.empty()) set.read_failed(&plan.error);
  return plan;
}

}  // namespace tools
