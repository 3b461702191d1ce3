#pragma once
// Which remark each memo block belongs to: for every block in a chain that a
// record links, the chain's first block (the record's slot link). Blocks on
// the free list, and blocks that no record links any more (left by a run cut
// off in the middle of a save), have no owner.
//
// The memo file builds it from the records' links the first time a change
// needs it, and keeps it current as chains are written and freed, so that a
// free list that leads into a remark still in use, or a chain that runs into
// another remark, is found before anything is written. Eight bytes a block,
// for at most two blocks a record.

#include <cstdint>
#include <utility>
#include <vector>

namespace storage {

class MemoOwners {
 public:
  // Takes (block, owner) pairs, in any order. False when a block comes twice
  // (two remarks share it).
  bool Assign(std::vector<std::pair<std::uint32_t, std::uint32_t>> owners);
  // The owner of block n: the first block of its chain, 0 when none.
  std::uint32_t OwnerOf(std::uint32_t n) const;
  // Gives the blocks `chain` the owner `first`. False, and nothing changed,
  // when one of them has an owner already (two remarks would share it).
  bool Claim(std::uint32_t first, const std::vector<std::uint32_t>& chain);
  // The blocks have no owner any more.
  void Release(const std::vector<std::uint32_t>& chain);
  std::size_t size() const { return owners_.size(); }

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> owners_;  // (block, owner), by block
};

}  // namespace storage
