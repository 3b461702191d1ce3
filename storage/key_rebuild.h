#pragma once
// Writing a key file anew from sorted (key value, slot) pairs, and the sort
// that gets them there: in memory up to a budget, beyond it through sorted
// runs in a temporary file that are merged.
//
// A pair is packed into 64 bits as (key value read as a big-endian u32) << 32
// | slot, so that comparing the numbers orders the pairs as the entries.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/file_services.h"
#include "storage/key_blocks.h"
#include "storage/key_format.h"
#include "storage/key_tree.h"

namespace storage {

inline std::uint64_t PackKeyPair(std::int32_t date, std::uint32_t slot) {
  return (std::uint64_t{static_cast<std::uint32_t>(date) ^ 0x80000000u} << 32) | slot;
}
inline std::uint32_t PairSlot(std::uint64_t pair) { return static_cast<std::uint32_t>(pair); }
inline KeyValue PairValue(std::uint64_t pair) {
  return DateKeyValue(static_cast<std::int32_t>(static_cast<std::uint32_t>(pair >> 32) ^
                                                0x80000000u));
}

// The temporary file of a rebuild: QUENDARO.KTP beside the key file.
std::string KeySortFileName(const std::string& key_file_name);

// Collects pairs and hands them back in order. Up to `budget` bytes of pairs
// are sorted in memory; beyond that each full buffer is sorted and written
// as a run to the temporary file, and the runs are merged at the end. The
// temporary file is deleted by Discard and by the destructor; failures on it
// stop the program through `report` (the key file being written).
class KeyPairSorter {
 public:
  KeyPairSorter(platform::FileServices& files, KeyBlocks& report, std::string temp_name,
                std::size_t budget);
  ~KeyPairSorter();
  KeyPairSorter(const KeyPairSorter&) = delete;
  KeyPairSorter& operator=(const KeyPairSorter&) = delete;

  void Add(std::uint64_t pair);
  // No more pairs; from now on Next hands them out in order.
  void Finish();
  bool Next(std::uint64_t* pair);
  std::uint64_t count() const { return count_; }
  bool used_temp_file() const { return !runs_.empty(); }
  // Closes and deletes the temporary file if there is one.
  void Discard();

 private:
  struct Run {
    std::uint64_t offset = 0;  // first pair in the file
    std::uint64_t left = 0;    // pairs still in the file
    std::vector<std::uint64_t> buffer;
    std::size_t at = 0;
  };
  void WriteRun();
  bool Refill(Run& run);

  platform::FileServices& files_;
  KeyBlocks& report_;
  std::string temp_name_;
  std::size_t capacity_;  // pairs sorted in memory at once
  std::vector<std::uint64_t> pairs_;
  std::size_t next_ = 0;  // in pairs_, when no run was written
  std::uint64_t count_ = 0;
  platform::FileHandle temp_ = platform::kNoFile;
  std::uint64_t temp_pairs_ = 0;
  std::vector<Run> runs_;
  std::vector<std::pair<std::uint64_t, std::size_t>> heap_;  // (pair, run), least on top
};

// Writes the nodes of the key of `sorter`'s pairs to the empty file `out`:
// the layout of a rebuild, leaves first, then each inner level from the
// bottom up. Returns the header that describes them. Zero pairs give the
// empty key.
KeyHeader WriteKeyNodes(KeyBlocks& out, KeyPairSorter& sorter);

// Commits what is written, then writes the header and commits again: a
// header on the disk always describes nodes that are there. A key file that
// lost its header in a crash reads as all zeros and is rebuilt.
void WriteHeaderLast(KeyBlocks& out, const KeyHeader& header);

}  // namespace storage
