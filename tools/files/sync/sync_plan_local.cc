#include <algorithm>
#include <optional>

#include "shell/values.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/text_code.h"
#include "tools/files/set/text_digest.h"
#include "tools/files/sync/sync_planner.h"

// The first of the planner's passes over a chunk: its days read and each
// item given its UID, and how an item stands on each side.

namespace tools {

// The UID for a new item at `place`: the set's own, or when another item
// (here or in the vdir) has it already, a numbered variant.
std::string SyncPlanner::FreshUid(const Item& item) {
  const std::string own = item.slot == 0 ? RemarkUid(in_.identity, item.date)
                                         : LineUid(in_.identity, item.date, item.slot);
  std::string uid = own;
  for (int n = 2; Taken(uid); ++n) {
    const std::size_t dash = own.rfind('-');
    uid = own.substr(0, dash) + "-" + std::to_string(n) + own.substr(dash);
  }
  taken_.insert(uid);
  return uid;
}

// Whether an item of this chunk, of the state anywhere or of the vdir has
// the UID, or it was given to a new item.
bool SyncPlanner::Taken(const std::string& uid) const {
  return entries_.count(uid) || taken_.count(uid) || remote_.count(uid) ||
         in_.elsewhere.count(uid) || in_.reads.Has(uid);
}

std::string SyncPlanner::UidAt(const Item& item) {
  const auto at = places_.find(item.place());
  if (at != places_.end()) return at->second;
  const auto fresh = fresh_places_.find(item.place());
  if (fresh != fresh_places_.end()) return fresh->second;
  // The set's own UID names this place and no other, and becomes known
  // (in entries_) only together with the place: given out while no one
  // has it, it is not kept, as the next time gives it again.
  const std::string own = item.slot == 0 ? RemarkUid(in_.identity, item.date)
                                         : LineUid(in_.identity, item.date, item.slot);
  if (!Taken(own)) return own;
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
bool SyncPlanner::ReadLocal() {
  std::map<Place, std::string> unclaimed;
  for (const auto& [uid, r] : remote_) {
    if (!entries_.count(uid) && r.file->read && r.landed.date != 0) {
      unclaimed.try_emplace(r.landed.place(), uid);
    }
  }
  return set_.ForEachDayIn(
      first_, last_,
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
KnownStarts SyncPlanner::KnownStart() const {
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
void SyncPlanner::FindMoves(std::int32_t date, const std::vector<Item>& items) {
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
Item SyncPlanner::WithText(const Item& item) {
  const Day& day = DayFor(item.date);
  Item full = item;
  if (item.slot == 0) {
    full.text = PartsOf(TrimmedRight(day.remark)).own;
  } else {
    full.text = TrimmedRight(day.lines[item.slot - 1]);
  }
  return full;
}

Here SyncPlanner::HereOf(const std::string& uid, const SyncEntry* e) const {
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

There SyncPlanner::ThereOf(const std::string& uid, const SyncEntry* e) const {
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
Day& SyncPlanner::DayFor(std::int32_t date) {
  auto at = days_.find(date);
  if (at == days_.end()) {
    std::optional<Day> stored = set_.DayAt(date);
    at = days_.emplace(date, stored ? std::move(*stored) : BlankDay(date)).first;
  }
  return at->second;
}

}  // namespace tools
