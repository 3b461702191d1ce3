#include "tools/files/sync/sync_intent.h"

#include <algorithm>
#include <map>

#include "tools/files/set/text_digest.h"

namespace tools {

namespace {

// The intent's text:
//
//   quendaro sync intent 1
//   base SIZE DIGEST
//   SIDE  GONE  <the item's state line, sync_state.h>
//   ...
//   end N
//
// SIDE is H (the days) or T (the vdir), GONE 1 when the item leaves the
// state (its line then still has its UID).
constexpr char kHeading[] = "quendaro sync intent 1";
constexpr char kHeadingOfChunks[] = "quendaro sync intent 2";

bool Decimal(std::string_view text, std::uint64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

// What tells where and what an item is.
bool SameItem(const SyncEntry& a, const SyncEntry& b) {
  return a.date == b.date && a.slot == b.slot && a.placed == b.placed && a.carried == b.carried &&
         a.kept_there == b.kept_there && a.edited_here == b.edited_here &&
         a.local_digest == b.local_digest && a.name == b.name;
}

}  // namespace

void StateFingerprint::Add(std::string_view line) {
  size += line.size();
  const std::uint64_t pair[2] = {digest, TextDigest(line)};
  digest = TextDigest(std::string_view(reinterpret_cast<const char*>(pair), sizeof pair));
}

StateFingerprint FingerprintOf(std::string_view text) {
  StateFingerprint print;
  while (!text.empty()) {
    const std::size_t end = std::min(text.size(), text.find('\n') + 1);
    print.Add(text.substr(0, end));
    text.remove_prefix(end);
  }
  return print;
}

std::string IntentHeading(const StateFingerprint& base) {
  return std::string(kHeading) + "\nbase " + FormatDigest(base.size) + " " +
         FormatDigest(base.digest) + "\n";
}

std::string IntentLine(const IntentRecord& r) {
  return std::string(r.there ? "T\t" : "H\t") + (r.gone ? "1\t" : "0\t") +
         FormatSyncEntry(r.after) + "\n";
}

std::string IntentEnd(std::size_t records) { return "end " + std::to_string(records) + "\n"; }

std::string FormatSyncIntent(const SyncIntent& intent) {
  std::string text = IntentHeading(intent.base);
  for (const IntentRecord& r : intent.records) text += IntentLine(r);
  return text + IntentEnd(intent.records.size());
}

bool ParseSyncIntent(const std::string& text, SyncIntent* intent, std::string* problem) {
  *intent = {};
  std::string_view rest(text);
  int number = 0;
  const auto next_line = [&](std::string_view* line) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return false;
    *line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    ++number;
    return true;
  };
  std::string_view line;
  if (!next_line(&line) || line != kHeading) {
    *problem = "line 1: it does not begin with '" + std::string(kHeading) + "'";
    return false;
  }
  if (!next_line(&line) || line.size() != 38 || line.substr(0, 5) != "base " ||
      !ParseDigest(line.substr(5, 16), &intent->base.size) || line[21] != ' ' ||
      !ParseDigest(line.substr(22, 16), &intent->base.digest)) {
    *problem = "line 2: it does not name the state it began from";
    return false;
  }
  while (next_line(&line)) {
    if (rest.empty()) {
      if (line != "end " + std::to_string(intent->records.size())) break;
      return true;
    }
    IntentRecord r;
    if (line.size() < 4 || (line[0] != 'H' && line[0] != 'T') || line[1] != '\t' ||
        (line[2] != '0' && line[2] != '1') || line[3] != '\t') {
      *problem = "line " + std::to_string(number) + ": it does not begin with its side";
      return false;
    }
    r.there = line[0] == 'T';
    r.gone = line[2] == '1';
    const std::string wrong = ParseSyncEntry(line.substr(4), &r.after);
    if (!wrong.empty()) {
      *problem = "line " + std::to_string(number) + ": the item " + wrong;
      return false;
    }
    intent->records.push_back(std::move(r));
  }
  *problem = "it does not end with its count of items (cut short?)";
  return false;
}

std::size_t ForEachChange(const std::vector<SyncEntry>& before,
                          const std::vector<SyncEntry>& after, const SideOf& there,
                          const ChangeVisitor& visit) {
  std::size_t count = 0;
  auto next = before.begin();
  const auto gone = [&](const SyncEntry& e) {
    visit(nullptr, &e, there(nullptr, &e));
    ++count;
  };
  for (const SyncEntry& e : after) {
    for (; next != before.end() && next->uid < e.uid; ++next) gone(*next);
    const SyncEntry* was = next != before.end() && next->uid == e.uid ? &*next++ : nullptr;
    if (was != nullptr && SameItem(*was, e)) continue;
    visit(&e, was, there(&e, was));
    ++count;
  }
  for (; next != before.end(); ++next) gone(*next);
  return count;
}

std::string IntentHeadingOfChunks(const StateFingerprint& base) {
  return std::string(kHeadingOfChunks) + "\nbase " + FormatDigest(base.size) + " " +
         FormatDigest(base.digest) + "\n";
}

std::string IntentChunk(std::int32_t first, std::int32_t last) {
  return "chunk " + std::to_string(first) + " " + std::to_string(last) + "\n";
}

std::string IntentChange(const SyncEntry* after, const SyncEntry* before, bool there) {
  std::string line = there ? "T\t" : "H\t";
  line += after == nullptr ? "G" : before == nullptr ? "N" : "C";
  if (after != nullptr) line += "\t" + FormatSyncEntry(*after);
  if (before != nullptr) line += "\t" + FormatSyncEntry(*before);
  return line + "\n";
}

std::string ParseIntentLine(std::string_view line, IntentLineRead* read) {
  if (line.rfind("chunk ", 0) == 0) {
    read->kind = IntentLineRead::kChunk;
    const std::string_view rest = line.substr(6);
    const std::size_t gap = rest.find(' ');
    std::uint64_t first = 0, last = 0;
    if (gap == std::string_view::npos || !Decimal(rest.substr(0, gap), &first) ||
        !Decimal(rest.substr(gap + 1), &last) || first > last || last > 0x7fffffff) {
      return "it does not name the days of a chunk";
    }
    read->first = static_cast<std::int32_t>(first);
    read->last = static_cast<std::int32_t>(last);
    return "";
  }
  if (line.rfind("end ", 0) == 0) {
    read->kind = IntentLineRead::kEnd;
    std::uint64_t count = 0;
    if (!Decimal(line.substr(4), &count)) return "it does not count the records";
    read->count = static_cast<std::size_t>(count);
    return "";
  }
  read->kind = IntentLineRead::kChange;
  if (line.size() < 3 || (line[0] != 'H' && line[0] != 'T') || line[1] != '\t' ||
      (line[2] != 'N' && line[2] != 'C' && line[2] != 'G')) {
    return "it does not begin with its side and kind";
  }
  read->there = line[0] == 'T';
  read->has_after = line[2] != 'G';
  read->has_before = line[2] != 'N';
  std::string_view rest = line.substr(3);
  // Each entry is ten fields, each after a tab.
  const auto take = [&rest](SyncEntry* e) -> std::string {
    if (rest.empty() || rest[0] != '\t') return "has too few fields";
    rest.remove_prefix(1);
    std::size_t end = 0;
    for (int tabs = 0; tabs < 9; ++tabs) {
      end = rest.find('\t', end);
      if (end == std::string_view::npos) return "has too few fields";
      ++end;
    }
    end = rest.find('\t', end);
    const std::string wrong = ParseSyncEntry(rest.substr(0, end), e);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    return wrong;
  };
  for (const auto& [wanted, entry] : {std::pair{read->has_after, &read->after},
                                      std::pair{read->has_before, &read->before}}) {
    if (!wanted) continue;
    if (const std::string wrong = take(entry); !wrong.empty()) return "the item " + wrong;
  }
  if (!rest.empty()) return "the item has more fields than its kind takes";
  return "";
}

void ResolveIntent(const SyncIntent& intent, SyncState* state, const HoldsCheck& here,
                   const HoldsCheck& there) {
  std::map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < state->entries.size(); ++i) at.emplace(state->entries[i].uid, i);
  std::vector<bool> dropped(state->entries.size(), false);
  std::vector<SyncEntry> added;
  for (const IntentRecord& r : intent.records) {
    const auto found = at.find(r.after.uid);
    const SyncEntry* before = found == at.end() ? nullptr : &state->entries[found->second];
    const SyncEntry* after = r.gone ? nullptr : &r.after;
    if (!(r.there ? there : here)(after, before)) continue;
    if (r.gone) {
      if (before != nullptr) dropped[found->second] = true;
      continue;
    }
    // Without its file's size, time and inode, so that the next run reads
    // the file again: of a file written, they are not known yet; of one
    // read, what else came from it (the other occurrences of a series) may
    // not have been taken.
    SyncEntry taken = r.after;
    taken.size = 0;
    taken.mtime_ns = 0;
    taken.inode = 0;
    if (before != nullptr) {
      state->entries[found->second] = std::move(taken);
    } else {
      added.push_back(std::move(taken));
    }
  }
  std::vector<SyncEntry> entries;
  entries.reserve(state->entries.size() + added.size());
  for (std::size_t i = 0; i < state->entries.size(); ++i) {
    if (!dropped[i]) entries.push_back(std::move(state->entries[i]));
  }
  for (SyncEntry& e : added) entries.push_back(std::move(e));
  std::sort(entries.begin(), entries.end(),
            [](const SyncEntry& a, const SyncEntry& b) { return a.uid < b.uid; });
  state->entries = std::move(entries);
}

}  // namespace tools
