#pragma once
// The invariant check of a key file, for tests and for the check tool: it
// reads the whole file and lists every way in which it is not a sound key of
// this system, with the block where each problem lies (0 for the header).
//
// Checked: the header's description of the key (entry length, key flags,
// components, entries per node, reserved bytes), the file size against the
// block count; from the root down, level by level: entry counts, entries in
// order within each node and along each level, no value twice, each inner
// entry carrying its child's highest value, every child reached once, the
// next/previous chain of each level, each parent link naming the node that
// holds the entry, zero bytes after the entries; the header's entry count,
// last leaf, first and last slot; and every block the tree does not reach
// being all zeros (blocks are never reused). The check always ends, whatever
// the bytes say.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/file_services.h"
#include "storage/key_node.h"

namespace storage {

struct KeyProblem {
  std::uint32_t block = 0;
  std::string what;
  friend bool operator==(const KeyProblem&, const KeyProblem&) = default;
};

// "block 3: entries out of order"
std::string KeyProblemText(const KeyProblem& problem);

// The problems of a key file image; empty when the file is sound.
std::vector<KeyProblem> CheckKeyImage(const std::vector<std::uint8_t>& file);

// The same for a file of `file_size` bytes read a block at a time: `read`
// fills block n (0 is the header) and says false when it cannot. Holds a
// flag per block and one level of the tree at a time, never the file.
using KeyBlockReader = std::function<bool(std::uint32_t block, KeyBlock* bytes)>;
std::vector<KeyProblem> CheckKeyBlocks(std::uint64_t file_size, const KeyBlockReader& read);

// The same for the file `full_name`, opened read-only; a file that cannot be
// opened or read is one problem at block 0.
std::vector<KeyProblem> CheckKeyFile(platform::FileServices& files, const std::string& full_name);

}  // namespace storage
