#include <algorithm>
#include <limits>

#include "platform/files/error_text.h"
#include "shell/values.h"
#include "tools/files/set/text_digest.h"
#include "tools/files/sync/sync_planner.h"

// The vdir's files read, taken in before the first chunk: only what places
// their items is in memory (RemoteReads), each item's UID told by its
// digest and checked against the item kept whenever two digests meet.

namespace tools {

namespace {

using Placed = RemoteReads::Placed;

constexpr std::uint8_t kLeftAlone = 3;  // a Placed kind: of a file left alone

bool LoadFailed(SyncShared& shared) {
  shared.plan.error = "cannot read the vdir's files back from their scratch file: " +
                      platform::ErrnoText(shared.in.reads.error()) + "; nothing changed";
  return false;
}

// The first day of each chunk: every kSyncChunkDays days, but never
// between the two days of an item the state places on one and the vdir
// now on the other (`spans`).
std::vector<std::int32_t> ChunkStarts(std::vector<std::pair<std::int32_t, std::int32_t>> spans) {
  std::sort(spans.begin(), spans.end());
  std::vector<std::int32_t> starts;
  auto span = spans.begin();
  std::int32_t covered = 0;  // the last day of the spans begun so far
  for (std::int32_t start = quendaro::kFirstDaynum; start <= quendaro::kLastDaynum;
       start += kSyncChunkDays) {
    for (; span != spans.end() && span->first < start; ++span) {
      covered = std::max(covered, span->second);
    }
    if (starts.empty() || covered < start) starts.push_back(start);
  }
  return starts;
}

// A file of the reads, loaded once for as long as it is asked of next.
class Loader {
 public:
  explicit Loader(const RemoteReads& reads) : reads_(reads) {}
  const RemoteFile* At(std::uint64_t offset) {
    if (offset == offset_) return &file_;
    offset_ = ~std::uint64_t{0};
    if (!reads_.Load(offset, &file_)) return nullptr;
    offset_ = offset;
    return &file_;
  }

 private:
  const RemoteReads& reads_;
  std::uint64_t offset_ = ~std::uint64_t{0};
  RemoteFile file_;
};

}  // namespace

std::size_t ChunkOf(const std::vector<std::int32_t>& starts, std::int32_t date) {
  if (date == 0) return starts.size() - 1;  // of no day: with the last
  return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), date) -
                                  starts.begin()) - 1;
}

bool LayOutReads(SyncShared& shared, ReadLayout* layout) {
  RemoteReads& reads = shared.in.reads;
  SyncPlan& plan = shared.plan;
  reads.EndAdds();
  std::vector<Placed>& placed = reads.placed();
  Loader loader(reads);
  // What the state knows of the items read: where it has an item that
  // lands elsewhere now (a move, or an item of no day), and the entries of
  // no day whose item now lands on a day (few: events from outside the
  // calendar's years moved into them).
  std::vector<std::pair<std::uint32_t, std::int32_t>> moved;  // by index: the state's date
  std::vector<std::pair<std::uint32_t, SyncEntry>> of_no_day;
  // Files whose UID is that of an item of another file the state knows,
  // which is not read again: their offsets, and that file's name.
  std::vector<std::pair<std::uint64_t, std::string>> others;
  if (!placed.empty() &&
      !shared.in.state->ForEach(
          [&](SyncEntry& e) {
            const auto [first, last] = reads.Find(TextDigest(e.uid));
            for (std::size_t i = first; i < last; ++i) {
              const Placed& p = placed[i];
              const RemoteFile* f = loader.At(p.offset());
              if (f == nullptr) return false;
              if (!RemoteReads::Matches(*f, p, e.uid)) continue;
              if (p.kind() != RemoteReads::kOccurrence && e.name != f->entry.name &&
                  shared.in.vdir->Unchanged(e)) {
                others.emplace_back(p.offset(), e.name);
                continue;
              }
              const auto index = static_cast<std::uint32_t>(i);
              if (p.date() != e.date) moved.emplace_back(index, e.date);
              if (e.date == 0 && p.date() != 0) of_no_day.emplace_back(index, e);
            }
            return true;
          },
          &plan.error)) {
    if (plan.error.empty()) LoadFailed(shared);
    return false;
  }
  // What cannot be read, and a second file of one UID, is told of (in the
  // order of the files' names) and left alone: of the files of one UID the
  // first by name is taken, unless the UID is that of another file the
  // state knows.
  std::vector<std::pair<std::string, std::string>> told = std::move(reads.unread());
  std::vector<std::pair<std::string, std::string>>().swap(reads.unread());
  std::vector<std::uint64_t> left_alone;
  std::sort(others.begin(), others.end());
  for (const auto& [offset, name] : others) {
    const RemoteFile* f = loader.At(offset);
    if (f == nullptr) return LoadFailed(shared);
    if (!left_alone.empty() && left_alone.back() == offset) continue;
    told.emplace_back(f->entry.name, f->entry.name + " is left as it is: its UID is that of " +
                                         name + " too");
    left_alone.push_back(offset);
  }
  const std::vector<std::uint64_t> by_other = left_alone;
  for (std::size_t first = 0; first < placed.size();) {
    std::size_t last = first;
    std::size_t files = 0;
    for (; last < placed.size() && placed[last].uid == placed[first].uid; ++last) {
      if (placed[last].kind() != RemoteReads::kOccurrence) ++files;
    }
    if (files > 1) {
      // The files of one digest: by UID, then by name.
      struct Of {
        std::string uid, name;
        std::uint64_t offset;
        bool operator<(const Of& o) const {
          return uid != o.uid ? uid < o.uid : name < o.name;
        }
      };
      std::vector<Of> of;
      for (std::size_t i = first; i < last; ++i) {
        if (placed[i].kind() == RemoteReads::kOccurrence) continue;
        const RemoteFile* f = loader.At(placed[i].offset());
        if (f == nullptr) return LoadFailed(shared);
        of.push_back({f->item->event.uid, f->entry.name, placed[i].offset()});
      }
      std::sort(of.begin(), of.end());
      for (std::size_t begin = 0, end = 0; begin < of.size(); begin = end) {
        bool other = false;  // left alone already, each
        for (end = begin; end < of.size() && of[end].uid == of[begin].uid; ++end) {
          other = other || std::binary_search(by_other.begin(), by_other.end(), of[end].offset);
        }
        for (std::size_t k = begin + 1; k < end && !other; ++k) {
          told.emplace_back(of[k].name, of[k].name + " is left as it is: its UID is that of " +
                                            of[begin].name + " too");
          left_alone.push_back(of[k].offset);
        }
      }
    }
    first = last;
  }
  std::sort(left_alone.begin(), left_alone.end());
  std::sort(told.begin(), told.end());
  for (auto& [name, line] : told) plan.reports.push_back(std::move(line));
  std::vector<std::pair<std::string, std::string>>().swap(told);
  const auto alone = [&left_alone](const Placed& p) {
    return std::binary_search(left_alone.begin(), left_alone.end(), p.offset());
  };
  for (Placed& p : placed) {
    if (alone(p)) p.at = (p.at & ~std::uint64_t{0x7f}) | kLeftAlone;
  }

  std::vector<std::pair<std::int32_t, std::int32_t>> spans;
  for (const auto& [i, date] : moved) {
    const Placed& p = placed[i];
    if (p.kind() == kLeftAlone || date == 0 || p.date() == 0) continue;
    spans.emplace_back(std::min(p.date(), date), std::max(p.date(), date));
  }
  layout->starts = ChunkStarts(std::move(spans));
  const std::vector<std::int32_t>& starts = layout->starts;
  layout->early.assign(starts.size(), {});
  std::sort(moved.begin(), moved.end());
  // The chunk of each item, counted first so that the lists of all chunks
  // are one array made at once.
  const auto chunk_of_item = [&](std::size_t i) {
    const Placed& p = placed[i];
    std::int32_t date = p.date();
    if (date == 0) {
      // Landing on no day: with the day the state has it on.
      const auto at = std::lower_bound(moved.begin(), moved.end(),
                                       std::pair<std::uint32_t, std::int32_t>(
                                           static_cast<std::uint32_t>(i),
                                           std::numeric_limits<std::int32_t>::min()));
      if (at != moved.end() && at->first == i) date = at->second;
    }
    return ChunkOf(starts, date);
  };
  std::vector<std::size_t>& begin = layout->read_begin;
  begin.assign(starts.size() + 1, 0);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].kind() != kLeftAlone) ++begin[chunk_of_item(i) + 1];
  }
  for (std::size_t c = 1; c < begin.size(); ++c) begin[c] += begin[c - 1];
  layout->read.assign(begin.back(), 0);
  std::vector<std::size_t> next(begin.begin(), begin.end() - 1);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].kind() != kLeftAlone) {
      layout->read[next[chunk_of_item(i)]++] = static_cast<std::uint32_t>(i);
    }
  }
  for (auto& [i, e] : of_no_day) {
    const Placed& p = placed[i];
    if (p.kind() == kLeftAlone) continue;
    layout->moved_early.insert(e.uid);
    layout->early[ChunkOf(starts, p.date())].push_back(std::move(e));
  }
  return true;
}

}  // namespace tools
