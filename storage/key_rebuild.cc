/*
 * Turns the (date, slot) pairs of a source, in whatever order they come, into a complete key file.
 * Pairs pass through the sorter by Add, Finish and then Next, and the node writer draws them
 * straight into leaves, keeping the highest value of each node for the level above. Blocks are
 * numbered from the root down but written from the leaves up, so the whole shape is worked out
 * from the pair count before the first write. The header goes out last, and the file is then
 * opened again by name.
 */
#include "storage/key_rebuild.h"

#include <algorithm>
#include <functional>
#include <new>

#include "platform/files/dos_errors.h"
#include "shell/error_codes.h"
#include "storage/key_file.h"
#include "storage/key_tree.h"

namespace storage {

namespace {

constexpr std::size_t kPairBytes = 8;
// The smallest run and merge buffer, in pairs, whatever the budget says.
constexpr std::size_t kMinPairs = 16;
// Blocks of one write while the layout is written.
constexpr std::size_t kWriteBatch = 64;
constexpr std::uint64_t kFull = kKeyEntriesPerNode;

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

void EncodePairs(const std::uint64_t* pairs, std::size_t n, std::vector<std::uint8_t>* bytes) {
  bytes->resize(n * kPairBytes);
  for (std::size_t i = 0; i < n; ++i) {
    PutU32(&(*bytes)[i * kPairBytes], static_cast<std::uint32_t>(pairs[i]));
    PutU32(&(*bytes)[i * kPairBytes + 4], static_cast<std::uint32_t>(pairs[i] >> 32));
  }
}

}  // namespace

std::string KeySortFileName(const std::string& key_file_name) {
  const std::size_t slash = key_file_name.find_last_of("/\\");
  const std::size_t dot = key_file_name.find_last_of('.');
  // A dot counts only after the last separator, or one in a directory name would be taken for the
  // extension and the path cut there.
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? key_file_name.substr(0, dot) : key_file_name) + ".KTP";
}

// ---- Sorting ------------------------------------------------------------------

KeyPairSorter::KeyPairSorter(platform::FileServices& files, KeyBlocks& report,
                             std::string temp_name, std::size_t budget)
    : files_(files),
      report_(report),
      temp_name_(std::move(temp_name)),
      capacity_(std::max(budget / kPairBytes, kMinPairs)) {}

KeyPairSorter::~KeyPairSorter() { Discard(); }

void KeyPairSorter::Add(std::uint64_t pair) {
  // The buffer is spilled when one more pair arrives, not when it fills: with a budget of 800
  // bytes, 100 pairs stay in memory and the 101st writes the first run.
  if (pairs_.size() == capacity_) WriteRun();
  pairs_.push_back(pair);
  ++count_;
}

void KeyPairSorter::WriteRun() {
  if (temp_ == platform::kNoFile) {
    const platform::DosError e = files_.Create(temp_name_, &temp_);
    if (!e.ok()) {
      // Discard goes by temp_, so after a failed create it must say that there is nothing to close
      // or delete.
      temp_ = platform::kNoFile;
      report_.DosFailure(e, temp_name_);
    }
  }
  std::sort(pairs_.begin(), pairs_.end());
  std::vector<std::uint8_t> bytes;
  EncodePairs(pairs_.data(), pairs_.size(), &bytes);
  const platform::IoResult r =
      files_.WriteAt(temp_, temp_pairs_ * kPairBytes, bytes.data(), bytes.size());
  if (!r.ok()) report_.DosFailure(r.error, temp_name_);
  runs_.push_back(Run{temp_pairs_, pairs_.size(), {}, 0});
  temp_pairs_ += pairs_.size();
  pairs_.clear();
}

void KeyPairSorter::Finish() {
  if (runs_.empty()) {
    std::sort(pairs_.begin(), pairs_.end());
    return;
  }
  if (!pairs_.empty()) WriteRun();
  pairs_.clear();
  pairs_.shrink_to_fit();
  // The runs share the old capacity: 1024 pairs over 10 runs is 102 each. With a capacity of 100
  // and 100 runs the share would be 1, so the minimum of 16 applies.
  const std::size_t per_run = std::max(capacity_ / runs_.size(), kMinPairs);
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    // Refill reads as many pairs as the buffer has capacity for; without this reserve it would
    // read none and the run would drop out of the merge.
    runs_[i].buffer.reserve(per_run);
    if (Refill(runs_[i])) heap_.emplace_back(runs_[i].buffer[0], i);
  }
  std::make_heap(heap_.begin(), heap_.end(), std::greater<>());
}

bool KeyPairSorter::Refill(Run& run) {
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(run.left, run.buffer.capacity()));
  run.buffer.clear();
  run.at = 0;
  if (n == 0) return false;
  std::vector<std::uint8_t> bytes(n * kPairBytes);
  const platform::IoResult r =
      files_.ReadAt(temp_, run.offset * kPairBytes, bytes.data(), bytes.size());
  if (!r.ok()) report_.DosFailure(r.error, temp_name_);
  if (r.bytes != bytes.size()) {
    report_.DosFailure({platform::dos::kReadFault, platform::dos::kReadFault}, temp_name_);
  }
  for (std::size_t i = 0; i < n; ++i) {
    run.buffer.push_back(std::uint64_t{GetU32(&bytes[i * kPairBytes])} |
                         (std::uint64_t{GetU32(&bytes[i * kPairBytes + 4])} << 32));
  }
  run.offset += n;
  run.left -= n;
  return true;
}

// Returns false when the pairs are used up; Finish must have run. In a merge the heap holds one
// pair of each run that has any left, and a run enters its next pair only after its last one was
// taken. Runs of 3, 9 and 5, 6 give 3, 5, 6, 9.
bool KeyPairSorter::Next(std::uint64_t* pair) {
  if (runs_.empty()) {
    if (next_ == pairs_.size()) return false;
    *pair = pairs_[next_++];
    return true;
  }
  if (heap_.empty()) return false;
  std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
  const auto [least, i] = heap_.back();
  heap_.pop_back();
  *pair = least;
  Run& run = runs_[i];
  if (++run.at < run.buffer.size() || Refill(run)) {
    heap_.emplace_back(run.buffer[run.at], i);
    std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
  }
  return true;
}

void KeyPairSorter::Discard() {
  if (temp_ == platform::kNoFile) return;
  (void)files_.Close(temp_);
  // With temp_ cleared a second call does nothing, which matters because the stop hook,
  // RebuildIfCreated and the destructor can each call this.
  temp_ = platform::kNoFile;
  (void)files_.Delete(temp_name_);
}

// ---- Layout -------------------------------------------------------------------

void WriteHeaderLast(KeyBlocks& out, const KeyHeader& header) {
  out.Commit();
  out.Write(0, header.bytes().data());
  out.Commit();
}

KeyHeader WriteKeyNodes(KeyBlocks& out, KeyPairSorter& sorter) {
  const std::uint64_t n = sorter.count();
  KeyHeader header = KeyHeader::Empty();
  if (n == 0) {
    const KeyNode empty;
    out.Write(1, empty.bytes().data());
    return header;
  }
  // Nodes per level, from the leaves up, and the first block of each level
  // counted from the root down.
  std::vector<std::uint64_t> sizes{CeilDiv(n, kFull)};
  while (sizes.back() > 1) sizes.push_back(CeilDiv(sizes.back(), kFull));
  // For 5000 pairs sizes is 81, 2, 1 and depth 3: the root is block 1, the middle level blocks 2
  // and 3, the leaves blocks 4 to 84.
  const int depth = static_cast<int>(sizes.size());
  std::vector<std::uint64_t> first(depth);  // by level from the bottom
  std::uint64_t block = 1;
  for (int level = depth - 1; level >= 0; --level) {
    first[level] = block;
    block += sizes[level];
  }
  const std::uint64_t block_count = block - 1;
  if (block_count > UINT32_MAX) out.Damaged();

  std::vector<std::uint8_t> batch;
  std::uint64_t batch_first = 0;
  auto flush = [&] {
    if (batch.empty()) return;
    out.Write(static_cast<std::uint32_t>(batch_first), batch.data(), batch.size() / kKeyBlockSize);
    batch.clear();
  };
  // Node j of a level: linked to its neighbours, its parent the node above
  // that holds its entry.
  auto emit = [&](int level, std::uint64_t j, KeyNode& node) {
    const std::uint64_t b = first[level] + j;
    // 0 means no neighbour, as block 0 is the header. With 5000 pairs, leaf 62 is block 66, linked
    // to 65 and 67, and its parent is 2 + 62 / 62 = 3.
    node.set_next(j + 1 < sizes[level] ? static_cast<std::uint32_t>(b + 1) : 0);
    node.set_previous(j > 0 ? static_cast<std::uint32_t>(b - 1) : 0);
    node.set_parent(level + 1 < depth ? static_cast<std::uint32_t>(first[level + 1] + j / kFull)
                                      : 0);
    if (batch.empty()) batch_first = b;  // a batch never spans two levels
    batch.insert(batch.end(), node.bytes().begin(), node.bytes().end());
    if (batch.size() == kWriteBatch * kKeyBlockSize) flush();
  };

  std::vector<KeyValue> highest;  // of each node of the level just written
  highest.reserve(static_cast<std::size_t>(sizes[0]));
  std::uint64_t pair = 0;
  for (std::uint64_t j = 0; j < sizes[0]; ++j) {
    KeyNode leaf;
    const std::uint64_t in_leaf = std::min(kFull, n - j * kFull);
    for (std::uint64_t i = 0; i < in_leaf; ++i) {
      if (!sorter.Next(&pair)) out.Damaged();
      if (j == 0 && i == 0) header.set_first_slot(PairSlot(pair));
      leaf.Append({PairSlot(pair), PairValue(pair)});
    }
    highest.push_back(leaf.highest());
    emit(0, j, leaf);
  }
  // The next level lies before this one in the file, so its blocks cannot go into the same write.
  flush();
  header.set_last_slot(PairSlot(pair));
  for (int level = 1; level < depth; ++level) {
    std::vector<KeyValue> above;
    for (std::uint64_t j = 0; j < sizes[level]; ++j) {
      KeyNode node;
      // The children of node j start at j * 62, each entered with its block and its highest value.
      // Of 81 leaves the first node takes 62 and the second 19.
      const std::uint64_t end = std::min(sizes[level - 1], (j + 1) * kFull);
      for (std::uint64_t c = j * kFull; c < end; ++c) {
        node.Append({static_cast<std::uint32_t>(first[level - 1] + c), highest[c]});
      }
      above.push_back(node.highest());
      emit(level, j, node);
    }
    flush();
    highest = std::move(above);
  }
  header.set_entry_count(static_cast<std::uint32_t>(n));
  header.set_block_count(static_cast<std::uint32_t>(block_count));
  // The leaves come last in the file, so the last leaf is the last block. The root is not set
  // here, as the layout puts it at block 1 at every size.
  header.set_last_leaf(static_cast<std::uint32_t>(block_count));
  header.set_depth(static_cast<std::uint16_t>(depth));
  return header;
}

// ---- Rebuild ------------------------------------------------------------------

void KeyFile::Rebuild(const std::string& full_name, KeySource& source) {
  // Only a failed Create comes back as a result; later failures stop the program inside. The
  // KeyBlocks made here has no open file and serves just to report under the key file's name.
  const KeyFileResult created = RebuildIfCreated(full_name, source);
  if (!created.ok()) KeyBlocks(files_, fatal_, full_name, platform::kNoFile).DosFailure(created.dos);
}

KeyFileResult KeyFile::RebuildIfCreated(const std::string& full_name, KeySource& source) {
  Close();
  platform::FileHandle handle = platform::kNoFile;
  const platform::DosError e = files_.Create(full_name, &handle);
  if (!e.ok()) return {e.code, e};
  KeyBlocks out(files_, fatal_, full_name, handle);
  KeyPairSorter sorter(files_, out, KeySortFileName(full_name), sort_budget_);
  out.set_before_stop([&] {
    sorter.Discard();
    out.Close();
  });
  // Also when the source stops the program by unwinding.
  struct CloseOnUnwind {
    // Declared after sorter, so it is destroyed first and the sorter's destructor then deletes the
    // temporary file. After a normal run this is a second Close.
    KeyBlocks& blocks;
    ~CloseOnUnwind() { blocks.Close(); }
  } close_on_unwind{out};

  KeyHeader header;
  try {
    std::int32_t date = 0;
    std::uint32_t slot = 0;
    while (source.Next(&date, &slot)) sorter.Add(PackKeyPair(date, slot));
    sorter.Finish();
    header = WriteKeyNodes(out, sorter);
  } catch (const std::bad_alloc&) {
    out.Stop(quendaro::error::kInsufficientMemory);  // the sort's buffers
  }
  WriteHeaderLast(out, header);
  out.Close();
  sorter.Discard();

  // Opens the finished file by name, which is why out is closed first, and leaves the key ready
  // for use.
  const KeyFileResult opened = Open(full_name);
  if (!opened.ok()) {
    KeyBlocks report(files_, fatal_, full_name, platform::kNoFile);
    if (!opened.dos.ok()) report.DosFailure(opened.dos);
    report.Stop(opened.code);
  }
  return {};
}

}  // namespace storage
