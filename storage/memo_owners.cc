/*
 * Keeps (block, owner) pairs in a vector sorted by block, each block at most once, so that
 * lookups, claims and releases can find a block by binary search. Assign builds that order from
 * unsorted pairs; Claim and Release keep it by inserting and erasing in place. An owner of 0 means
 * none.
 */
#include "storage/memo_owners.h"

#include <algorithm>

namespace storage {

namespace {

using Entry = std::pair<std::uint32_t, std::uint32_t>;

bool BlockBefore(const Entry& entry, std::uint32_t n) { return entry.first < n; }

}  // namespace

bool MemoOwners::Assign(std::vector<Entry> owners) {
  std::sort(owners.begin(), owners.end());
  // Sorting has put equal blocks side by side. On a repeat the old owners_ stays as it was.
  const auto twice = std::adjacent_find(
      owners.begin(), owners.end(), [](const Entry& a, const Entry& b) { return a.first == b.first; });
  if (twice != owners.end()) return false;
  owners_ = std::move(owners);
  return true;
}

std::uint32_t MemoOwners::OwnerOf(std::uint32_t n) const {
  const auto it = std::lower_bound(owners_.begin(), owners_.end(), n, BlockBefore);
  return it != owners_.end() && it->first == n ? it->second : 0;
}

bool MemoOwners::Claim(std::uint32_t first, const std::vector<std::uint32_t>& chain) {
  // The whole chain is checked before the first insert, so a refusal changes nothing. The inner
  // search catches a block that the chain itself repeats: 5, 7, 5 fails at i = 2.
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (OwnerOf(chain[i]) != 0) return false;
    if (std::find(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(i), chain[i]) !=
        chain.begin() + static_cast<std::ptrdiff_t>(i)) {
      return false;
    }
  }
  for (std::uint32_t n : chain) {
    const auto it = std::lower_bound(owners_.begin(), owners_.end(), n, BlockBefore);
    owners_.insert(it, {n, first});
  }
  return true;
}

void MemoOwners::Release(const std::vector<std::uint32_t>& chain) {
  for (std::uint32_t n : chain) {
    const auto it = std::lower_bound(owners_.begin(), owners_.end(), n, BlockBefore);
    // Blocks without an entry are passed over.
    if (it != owners_.end() && it->first == n) owners_.erase(it);
  }
}

}  // namespace storage
