#include <algorithm>

#include "shell/values.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/text_code.h"
#include "tools/files/set/text_digest.h"
#include "tools/files/sync/sync_planner.h"

// The planner's decisions over a chunk: each item decided three ways
// (sync_decide.h), and what the vdir changed brought into the days (into
// an item's own half hours when they are free, else into the remark),
// what it deleted blanked, and both kept where both sides changed.

namespace tools {

void SyncPlanner::Blank(const Item& item) {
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
std::string SyncPlanner::AddToRemark(std::int32_t date, const std::string& piece, const std::string& source) {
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
void SyncPlanner::RemovePiece(std::int32_t date, std::uint64_t digest) {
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

std::string SyncPlanner::Marker(const Item& item, bool conflict) {
  std::string marker = conflict ? "[sync conflict" : "[sync";
  if (item.slot != 0) marker += " " + SlotTime(item.slot);
  return marker + "] " + item.text;
}

void SyncPlanner::FileEntry(SyncEntry* e, const RemoteFile& f) {
  e->name = f.entry.name;
  e->size = f.entry.size;
  e->mtime_ns = f.entry.mtime_ns;
  e->inode = f.entry.inode;
  if (f.read) e->remote_digest = f.digest;
}

// Puts an event from the vdir into the days: into its half hours when
// they are free, else into the remark with a marker.
void SyncPlanner::Bring(const std::string& uid, const Remote& r) {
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
  // Once for a file, not for each occurrence of a series (the file of one
  // event is brought once).
  if (!ev.recurs || told_.insert(source).second) {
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

void SyncPlanner::Settle(const std::string& uid, const Item& placed, SyncEntry e) {
  e.placed = true;
  e.carried = false;
  e.date = placed.date;
  e.slot = placed.slot;
  e.local_digest = placed.digest;
  entries_[uid] = e;
  places_[placed.place()] = uid;
}

void SyncPlanner::FirstPass() {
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
    if (e != nullptr && IsOccurrence(uid) && !shared_.InWindow(e->date) && !remote_.count(uid)) {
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
void SyncPlanner::FindEditedPieces() {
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
      SyncFileWrite write{e->uid, e->date, e->slot, 1, found->substr(text_at), true, false};
      writes_.push_back(std::move(write));
      e->local_digest = PieceDigest(*found);
      pieces_.insert({date, e->local_digest});
      unknown.erase(std::find(unknown.begin(), unknown.end(), found));
    }
  }
}

void SyncPlanner::Conflict(const std::string& uid, Action action, const Item* ours, const Remote* theirs,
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

}  // namespace tools
