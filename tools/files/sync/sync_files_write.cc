#include "tools/files/sync/sync_steps.h"

#include <map>
#include <utility>
#include <vector>

#include "tools/files/set/text_digest.h"

namespace tools {

namespace {

bool IsOccurrenceUid(const std::string& uid) { return uid.find('\t') != std::string::npos; }

// Of a file written: its size and the digest of its bytes.
using Written = std::pair<std::uint64_t, std::uint64_t>;

// The files of the series with occurrences changed here, each made once
// from the file as it is with every change put in, and written in one
// batch; what each became into `written`.
bool WriteSeries(SyncPlan& plan, Vdir& vdir, std::time_t now,
                 std::map<std::string, Written>* written,
                 const std::function<void(const std::string&)>& say,
                 const std::function<void(const char*)>& step, std::string* why) {
  std::map<std::string, std::string> contents;  // by file name
  std::vector<std::string> lines;
  const bool read = plan.spool.ForEach([&](SyncEntry& e, std::vector<SyncFileWrite>& writes) {
    if (writes.empty() || !IsOccurrenceUid(e.uid)) return true;
    auto [at, added] = contents.try_emplace(e.name);
    if (added && !vdir.Bytes(e.name, &at->second)) at->second.clear();
    for (const SyncFileWrite& w : writes) {
      // An occurrence goes only into its series' file as it is: with the
      // file gone there is nothing to write.
      if (!at->second.empty()) at->second = ContentOf(w, e.uid, now, &at->second);
      lines.push_back(SendDecision(w, e.name));
    }
    return true;
  });
  if (!read) {
    *why = "cannot read the plan back from its scratch file";
    return false;
  }
  if (contents.empty()) return true;
  std::vector<platform::NamedContent> batch;
  for (const auto& [name, content] : contents) {
    if (content.empty()) continue;
    batch.push_back({name, content});
    (*written)[name] = {content.size(), TextDigest(content)};
  }
  if (!batch.empty()) {
    if (!vdir.Write(batch, why)) return false;
    step("files");
  }
  for (const std::string& line : lines) say(line);
  return true;
}

}  // namespace

bool WriteSyncFiles(SyncPlan& plan, Vdir& vdir, std::time_t now, StateSpool* done,
                    const std::function<void(const std::string& line)>& say,
                    const std::function<void(const char* step)>& step, std::string* why) {
  std::map<std::string, Written> series;
  if (!WriteSeries(plan, vdir, now, &series, say, step, why)) return false;
  // The entries since the last batch was written, and the files of the
  // batch (by name, each with the entries it is written for).
  constexpr std::size_t kHeld = 65536;
  std::vector<SyncEntry> held;
  std::vector<std::string> names;
  std::vector<std::string> contents;
  std::map<std::string, std::size_t> slot_of;
  std::vector<std::pair<std::size_t, std::size_t>> written;  // held entry, slot
  std::vector<std::string> lines;
  bool failed = false;
  const auto flush = [&]() {
    if (!names.empty()) {
      std::vector<platform::NamedContent> batch;
      for (std::size_t k = 0; k < names.size(); ++k) {
        if (!contents[k].empty()) batch.push_back({names[k], contents[k]});
      }
      if (!vdir.Write(batch, why)) return false;
      for (const auto& [entry, slot] : written) {
        SyncEntry& e = held[entry];
        e.size = contents[slot].size();
        e.remote_digest = TextDigest(contents[slot]);
        // The file as written: its time and inode, for the next run to know
        // it without reading it.
        vdir.Look(&e);
      }
      step("files");
      for (const std::string& line : lines) say(line);
    }
    for (const SyncEntry& e : held) done->Add(e, {});
    held.clear();
    names.clear();
    contents.clear();
    slot_of.clear();
    written.clear();
    lines.clear();
    return true;
  };
  const bool read = plan.spool.ForEach([&](SyncEntry& e, std::vector<SyncFileWrite>& writes) {
    held.push_back(std::move(e));
    SyncEntry& kept = held.back();
    if (const auto at = series.find(kept.name); at != series.end()) {
      // A series' file written (for this entry or another of its
      // occurrences).
      std::tie(kept.size, kept.remote_digest) = at->second;
      vdir.Look(&kept);
    } else if (!writes.empty() && !IsOccurrenceUid(kept.uid)) {
      auto [slot, added] = slot_of.try_emplace(kept.name, names.size());
      if (added) {
        names.push_back(kept.name);
        std::string old;
        const bool exists = vdir.Bytes(kept.name, &old);
        contents.push_back(ContentOf(writes[0], kept.uid, now, exists ? &old : nullptr));
        lines.push_back(SendDecision(writes[0], kept.name));
        writes.erase(writes.begin());
      }
      for (const SyncFileWrite& w : writes) {
        contents[slot->second] = ContentOf(w, kept.uid, now, &contents[slot->second]);
        lines.push_back(SendDecision(w, kept.name));
      }
      written.emplace_back(held.size() - 1, slot->second);
    }
    if (names.size() >= kSyncWriteBatch || held.size() >= kHeld) {
      if (!flush()) {
        failed = true;
        return false;
      }
    }
    return true;
  });
  if (failed) return false;
  if (!read) {
    *why = "cannot read the plan back from its scratch file";
    return false;
  }
  return flush();
}

bool SaySyncFiles(SyncPlan& plan, const std::function<void(const std::string& line)>& say) {
  return plan.spool.ForEach([&](SyncEntry& e, std::vector<SyncFileWrite>& writes) {
    for (const SyncFileWrite& w : writes) say(SendDecision(w, e.name));
    return true;
  });
}

}  // namespace tools
