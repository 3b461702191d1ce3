/*
 * Packs (date, slot) pairs into sorted numbers, so that a binary search finds a date without
 * walking nodes.
 */
#include "storage/key_in_memory.h"

#include <algorithm>

#include "storage/key_file.h"
#include "storage/key_rebuild.h"

namespace storage {

std::optional<std::uint32_t> FindInMemory(const std::vector<std::uint64_t>& pairs,
                                          std::int32_t date) {
  const std::uint64_t least = PackKeyPair(date, 0);
  const auto it = std::lower_bound(pairs.begin(), pairs.end(), least);
  // For an absent date the search stops at the next later one, so the date halves must match.
  if (it == pairs.end() || (*it >> 32) != (least >> 32)) return std::nullopt;
  return PairSlot(*it);
}

void KeyFile::BuildInMemory(KeySource& source) {
  Close();
  std::int32_t date = 0;
  std::uint32_t slot = 0;
  while (source.Next(&date, &slot)) memory_pairs_.push_back(PackKeyPair(date, slot));
  // FindInMemory needs this order; equal dates all stay, smallest slot first.
  std::sort(memory_pairs_.begin(), memory_pairs_.end());
  memory_pairs_.shrink_to_fit();
  in_memory_ = true;
}

}  // namespace storage
