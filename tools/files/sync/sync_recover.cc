#include "tools/files/sync/sync_steps.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/files/directory_files.h"
#include "platform/files/error_text.h"
#include "platform/files/file_replace.h"
#include "platform/files/input_file.h"
#include "tools/files/set/text_digest.h"
#include "tools/files/sync/day_items.h"
#include "tools/files/sync/sync_intent.h"
#include "tools/files/sync/sync_plan.h"
#include "tools/files/sync/sync_state_file.h"

namespace tools {

namespace {

// An intent of the earlier form is read whole; none is larger than this.
constexpr std::size_t kIntentMaxSize = std::size_t{1} << 31;
// The longest line of an intent: two entries, each of two strings of the
// longest escaped.
constexpr std::size_t kIntentLineMax = 4 * 3 * kStateTextMax + 1024;

using Starts = std::map<Place, std::pair<std::string, std::uint64_t>>;

std::string DamagedIntent(const std::string& path, const std::string& problem) {
  return path + " is damaged (" + problem +
         "); nothing changed. Move it away to sync on: items are then matched by their UIDs "
         "and values, and nothing is lost";
}

// Whether the days hold the item as `e` has it: its value at its half hour,
// or its piece in its day's remark. `starts` are where the items the state
// knows begin.
// (The item's own start in the state does not count: the days are asked
// whether they hold it where `e` has it.)
bool DaysHold(SoundSet& set, const SyncEntry& e,
              const std::map<Place, std::pair<std::string, std::uint64_t>>& starts) {
  if (!e.placed && !e.carried) return false;
  const std::optional<Day> stored = set.DayAt(e.date);
  const Day day = stored ? *stored : BlankDay(e.date);
  if (e.carried) {
    for (const std::string& piece : PartsOf(TrimmedRight(day.remark)).pieces) {
      if (PieceDigest(piece) == e.local_digest) return true;
    }
    return false;
  }
  const auto known = [&](std::int32_t date, int slot, const std::string& text) {
    if (slot == e.slot) return DigestOfText(e.local_digest, slot, text);
    const auto at = starts.find(PlaceOf(date, slot));
    return at != starts.end() && at->second.first != e.uid &&
           DigestOfText(at->second.second, slot, text);
  };
  for (const DayItem& item : ItemsOf(day, known)) {
    if (item.slot == e.slot) return item.digest == e.local_digest;
  }
  return false;
}

// Whether the vdir's file of `e` holds the item as `e` has it.
// With `digest`, that of the bytes read.
bool FileHolds(const Vdir& vdir, const SyncEntry& e, std::uint64_t* digest = nullptr) {
  std::string bytes, why;
  VdirEvent event;
  if (e.name.empty() || !vdir.Bytes(e.name, &bytes) || !ReadVdirItem(bytes, &event, &why)) {
    return false;
  }
  if (digest != nullptr) *digest = TextDigest(bytes);
  const DayItem landed = LandedItem(event);
  return landed.digest == e.local_digest && landed.place() == PlaceOf(e.date, e.slot);
}


// Whether the side a record names holds it as the record has it.
bool SideHolds(bool there, const SyncEntry* after, const SyncEntry* before, SoundSet& set,
               const Vdir& vdir, const Starts& starts) {
  if (there) {
    if (after != nullptr) return FileHolds(vdir, *after);
    std::string bytes;
    return before == nullptr || before->name.empty() || !vdir.Bytes(before->name, &bytes);
  }
  if (after != nullptr && (after->placed || after->carried)) return DaysHold(set, *after, starts);
  return before == nullptr || !DaysHold(set, *before, starts);
}

// The lines of a file one at a time, never more than one held.
class LineSource {
 public:
  int Open(const std::string& path) { return file_.Open(path); }
  // The next line without its line feed; false at the end (a last line
  // without one is no line) or on a failure (error()).
  bool Next(std::string* line) {
    for (std::size_t looked = at_;;) {
      const std::size_t end = buffer_.find('\n', looked);
      if (end != std::string::npos) {
        line->assign(buffer_, at_, end - at_);
        at_ = end + 1;
        return true;
      }
      if (buffer_.size() - at_ > kIntentLineMax) return false;
      buffer_.erase(0, at_);
      at_ = 0;
      looked = buffer_.size();
      const std::size_t had = buffer_.size();
      buffer_.resize(had + (1 << 16));
      const long got = file_.Read(buffer_.data() + had, 1 << 16, &error_);
      buffer_.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
      if (got <= 0) return false;
    }
  }
  // Whether bytes are left after the last line.
  bool Rest() const { return at_ < buffer_.size(); }
  int error() const { return error_; }

 private:
  platform::InputFile file_;
  std::string buffer_;
  std::size_t at_ = 0;
  int error_ = 0;
};

bool IsOccurrenceUid(const std::string& uid) { return uid.find('\t') != std::string::npos; }

// Without its file's size, time and inode, so that the next run reads the
// file again: of a file written, they are not known yet; of one read, what
// else came from it (the other occurrences of a series) may not have been
// taken.
SyncEntry Taken(const SyncEntry& after) {
  SyncEntry taken = after;
  taken.size = 0;
  taken.mtime_ns = 0;
  taken.inode = 0;
  return taken;
}

// The intent of chunks (sync_intent.h) read beside the state, a chunk at a
// time: each record's entry before the run leaves the state, and what its
// side holds comes in (the entry after, or before, or none). The state so
// made goes to `out` in place order. False with `why`.
bool ResolveByChunks(LineSource& lines, SyncStateStream& stream, SoundSet& set,
                     const Vdir& vdir, const std::string& intent_path, StateSpool* out,
                     std::string* why) {
  std::string line;
  std::size_t number = 2;  // the lines read so far
  IntentLineRead read;
  std::string problem;
  bool ended = false;
  std::size_t changes = 0;
  const auto next = [&]() {
    ++number;
    if (!lines.Next(&line)) {
      problem = lines.error() != 0 ? "it cannot be read"
                                   : "it does not end with its count of items (cut short?)";
      return false;
    }
    problem = ParseIntentLine(line, &read);
    if (!problem.empty()) {
      problem = "line " + std::to_string(number) + ": " + problem;
      return false;
    }
    if (read.kind == IntentLineRead::kEnd) {
      if (read.count != changes || lines.Rest()) {
        problem = "line " + std::to_string(number) + ": the count is not that of its records";
        return false;
      }
      ended = true;
    }
    return true;
  };
  // The chunk at hand: its days, its records, the state's entries of them.
  struct Record {
    bool there;
    std::optional<SyncEntry> after, before;
  };
  bool have = false;
  std::int32_t first = 0, last = 0;
  std::vector<Record> records;
  std::vector<SyncEntry> held;        // the state's entries of the chunk's days
  std::set<std::string> leaving_of_no_day;  // UIDs of entries of no day that leave
  std::vector<SyncEntry> of_no_day;   // entries of no day the records bring
  bool failed = false;
  // Reads the chunk that the line at hand begins, with its records.
  const auto load = [&]() {
    have = false;
    if (ended) return true;
    if (read.kind != IntentLineRead::kChunk) {
      problem = "line " + std::to_string(number) + ": a record before its chunk";
      return false;
    }
    first = read.first;
    last = read.last;
    records.clear();
    for (;;) {
      if (!next()) return false;
      if (read.kind != IntentLineRead::kChange) break;
      ++changes;
      Record r{read.there, std::nullopt, std::nullopt};
      if (read.has_after) r.after = read.after;
      if (read.has_before) r.before = read.before;
      records.push_back(std::move(r));
    }
    have = true;
    return true;
  };
  // Resolves the chunk at hand into `out`, with the state's entries of its
  // days.
  const auto finish = [&]() {
    Starts starts;
    for (const SyncEntry& e : held) {
      if (e.placed && !e.carried) {
        starts.emplace(PlaceOf(e.date, e.slot), std::make_pair(e.uid, e.local_digest));
      }
    }
    std::set<std::string> leaving;
    std::vector<SyncEntry> coming;
    for (const Record& r : records) {
      const SyncEntry* after = r.after ? &*r.after : nullptr;
      const SyncEntry* before = r.before ? &*r.before : nullptr;
      if (before != nullptr) (before->date == 0 ? leaving_of_no_day : leaving).insert(before->uid);
      std::optional<SyncEntry> stays;
      if (r.there && after != nullptr && !after->kept_there && !IsOccurrenceUid(after->uid)) {
        // A file of one event that holds what the intent gave it: known
        // from here on by its size, time, inode and digest as it is (seen
        // the same before and after it was read), so that the next run does
        // not read it again.
        SyncEntry looked = *after;
        vdir.Look(&looked);
        std::uint64_t digest = 0;
        if (FileHolds(vdir, *after, &digest)) {
          SyncEntry again = looked;
          vdir.Look(&again);
          if (again == looked && looked.size != 0) {
            looked.remote_digest = digest;
            stays = looked;
          } else {
            stays = Taken(*after);
          }
        } else if (before != nullptr) {
          stays = *before;
        }
      } else if (SideHolds(r.there, after, before, set, vdir, starts)) {
        if (after != nullptr) stays = Taken(*after);
      } else if (before != nullptr) {
        stays = *before;
      }
      if (stays) (stays->date == 0 ? of_no_day : coming).push_back(std::move(*stays));
    }
    for (SyncEntry& e : held) {
      if (!leaving.count(e.uid)) coming.push_back(std::move(e));
    }
    held.clear();
    std::sort(coming.begin(), coming.end(), PlaceBefore);
    for (const SyncEntry& e : coming) out->Add(e, {});
    return load();
  };
  if (!next() || !load()) {
    *why = DamagedIntent(intent_path, problem);
    return false;
  }
  std::vector<SyncEntry> tail;  // the state's entries of no day, which come last
  const bool whole = stream.ForEach(
      [&](SyncEntry& e) {
        if (e.date == 0) {
          tail.push_back(std::move(e));
          return true;
        }
        while (have && e.date > last) {
          if (!finish()) {
            failed = true;
            return false;
          }
        }
        if (have && e.date >= first) {
          held.push_back(std::move(e));
        } else {
          out->Add(e, {});
        }
        return true;
      },
      why);
  if (!whole) return false;
  while (!failed && have) failed = !finish();
  if (failed || !ended) {
    *why = DamagedIntent(intent_path, problem.empty() ? "it does not end with its count of "
                                                        "items (cut short?)"
                                                      : problem);
    return false;
  }
  for (SyncEntry& e : tail) {
    if (!leaving_of_no_day.count(e.uid)) of_no_day.push_back(std::move(e));
  }
  std::sort(of_no_day.begin(), of_no_day.end(), PlaceBefore);
  for (const SyncEntry& e : of_no_day) out->Add(e, {});
  return true;
}

// An intent of the earlier form (records of the changes alone), read and
// resolved whole, with the state it is resolved into; true with `resolved`
// false when it is not of the state file.
bool RecoverWhole(const std::string& intent_path, const std::string& state_path,
                  const Vdir& vdir, SoundSet& set, bool dry_run, const std::string& identity,
                  SyncStateStream* stream, bool* resolved, std::string* why) {
  std::string text;
  if (const int error = platform::ReadSmallFile(intent_path, kIntentMaxSize, &text); error != 0) {
    *why = "cannot read " + intent_path + ": " + platform::ErrnoText(error) + "; nothing changed";
    return false;
  }
  // The state the intent is resolved into is held whole, this once.
  SyncState whole;
  StateFingerprint print;
  if (!LoadSyncState(state_path, vdir.path(), &whole, &print, why)) return false;
  whole.identity = identity;
  SyncState* state = &whole;
  StateFingerprint* base = &print;
  SyncIntent intent;
  std::string problem;
  if (!ParseSyncIntent(text, &intent, &problem)) {
    *why = intent_path + " is damaged (" + problem +
           "); nothing changed. Move it away to sync on: items are then matched by their UIDs "
           "and values, and nothing is lost";
    return false;
  }
  text = std::string();
  if (intent.base == *base) {
    std::map<Place, std::pair<std::string, std::uint64_t>> starts;
    for (const SyncEntry& e : state->entries) {
      if (e.placed && !e.carried) {
        starts.emplace(PlaceOf(e.date, e.slot), std::make_pair(e.uid, e.local_digest));
      }
    }
    const HoldsCheck here = [&](const SyncEntry* after, const SyncEntry* before) {
      if (after != nullptr && (after->placed || after->carried)) {
        return DaysHold(set, *after, starts);
      }
      return before == nullptr || !DaysHold(set, *before, starts);
    };
    const HoldsCheck there = [&](const SyncEntry* after, const SyncEntry* before) {
      if (after != nullptr) return FileHolds(vdir, *after);
      std::string bytes;
      return before == nullptr || before->name.empty() || !vdir.Bytes(before->name, &bytes);
    };
    ResolveIntent(intent, state, here, there);
    if (dry_run) {
      stream->Hold(std::move(whole), print);
      return true;
    }
    if (const int failed = StoreSyncState(state_path, *state, base); failed != 0) {
      *why = "cannot write " + state_path + ": " + platform::ErrnoText(failed) +
             "; nothing changed";
      return false;
    }
    whole = {};
    if (!stream->Open(state_path, vdir.path(), why)) return false;
    *resolved = true;
  }
  return true;
}

}  // namespace

bool Recover(const std::string& intent_path, const std::string& state_path, const Vdir& vdir,
             SoundSet& set, bool dry_run, const std::string& identity, SyncStateStream* stream,
             const std::function<void(const char*)>& step, std::string* why) {
  LineSource lines;
  if (const int error = lines.Open(intent_path); error != 0) {
    if (error == ENOENT) return true;
    *why = "cannot read " + intent_path + ": " + platform::ErrnoText(error) + "; nothing changed";
    return false;
  }
  std::string heading, base_line;
  if (!lines.Next(&heading)) heading.clear();
  bool resolved = false;
  const std::string of_chunks = IntentHeadingOfChunks(StateFingerprint());
  if (heading == of_chunks.substr(0, of_chunks.find('\n'))) {
    // The state's fingerprint, from a pass over it, tells whether the
    // intent is of it.
    if (!stream->ForEach([](SyncEntry&) { return true; }, why)) return false;
    const StateFingerprint base = stream->fingerprint();
    if (!lines.Next(&base_line)) base_line.clear();
    const std::string expected = IntentHeadingOfChunks(base);
    if (base_line.rfind("base ", 0) != 0 || base_line.size() != 38) {
      *why = DamagedIntent(intent_path, "line 2: it does not name the state it began from");
      return false;
    }
    if (heading + "\n" + base_line + "\n" == expected) {
      StateSpool out;
      out.set_identity(identity);
      if (!ResolveByChunks(lines, *stream, set, vdir, intent_path, &out, why)) return false;
      SyncState head = stream->head();
      head.identity = identity;
      if (dry_run) {
        // (Held whole, this once: a dry run writes nothing.)
        SyncState state = head;
        out.Entries()([&state](const SyncEntry& e) {
          state.entries.push_back(e);
          return true;
        });
        stream->Hold(std::move(state), base);
        return true;
      }
      if (const int failed = StoreSyncStateInOrder(state_path, head, out.count(), out.Entries());
          failed != 0) {
        *why = "cannot write " + state_path + ": " + platform::ErrnoText(failed) +
               "; nothing changed";
        return false;
      }
      if (!stream->Open(state_path, vdir.path(), why)) return false;
      resolved = true;
    }
  } else if (const std::string earlier = FormatSyncIntent(SyncIntent());
             heading != earlier.substr(0, earlier.find('\n'))) {
    // Neither form: refused by its first line, however large it is.
    *why = DamagedIntent(intent_path, "line 1: it does not begin as an intent does");
    return false;
  } else if (!RecoverWhole(intent_path, state_path, vdir, set, dry_run, identity, stream,
                           &resolved, why)) {
    return false;
  }
  if (dry_run) return true;
  if (resolved) step("recovered");
  if (const int failed = platform::RemoveFromDirectory(platform::DirectoryOf(intent_path),
                                                       kSyncIntentName);
      failed != 0) {
    *why = "cannot remove " + intent_path + ": " + platform::ErrnoText(failed);
    return false;
  }
  return true;
}

}  // namespace tools
