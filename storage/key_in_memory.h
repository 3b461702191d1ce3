#pragma once
// The key of a set held in memory only (KeyFile::BuildInMemory): the (date,
// slot) pairs of the records, packed and sorted as a rebuild sorts them.

#include <cstdint>
#include <optional>
#include <vector>

namespace storage {

// The slot of the first pair dated `date` (the smallest slot among equal
// dates, as the key file's look up finds it), or nothing.
std::optional<std::uint32_t> FindInMemory(const std::vector<std::uint64_t>& pairs,
                                          std::int32_t date);

}  // namespace storage
