/*
 * Checks a key file for consistency and gathers what it finds as problems, each with a block
 * number, mostly going on after a find. CheckKeyFile loads the file and passes it to
 * CheckKeyImage, which wraps it in a block reader for CheckKeyBlocks and its Checker. The Checker
 * goes through the header, then the tree level by level, then the blocks left over; the later
 * stages rely on the earlier ones through usable_ and reached_. An empty list means that no
 * problem was found.
 */
#include "storage/key_check.h"

#include <algorithm>
#include <cstring>

#include "storage/key_node.h"
#include "storage/key_tree.h"

namespace storage {

namespace {

constexpr int kFull = static_cast<int>(kKeyEntriesPerNode);

class Checker {
 public:
  Checker(std::uint64_t file_size, const KeyBlockReader& read) : size_(file_size), read_(read) {}

  std::vector<KeyProblem> Run() {
    if (size_ < kKeyBlockSize) {
      Problem(0, "file shorter than the header block");
      return problems_;
    }
    KeyBlock bytes{};
    if (!read_(0, &bytes)) {
      Problem(0, "the header block cannot be read");
      return problems_;
    }
    header_ = KeyHeader(bytes);
    // On false the root, the depth or the node layout cannot be relied on and reached_ is still
    // empty, so neither later stage may run.
    if (!CheckHeader()) return problems_;
    CheckTree();
    CheckUnreached();
    return problems_;
  }

 private:
  void Problem(std::uint32_t block, std::string what) {
    problems_.push_back({block, std::move(what)});
  }

  bool CheckHeader() {
    if (header_.entry_length() != kKeyEntryLength) Problem(0, "entry length is not 8");
    if (header_.key_flags() != kKeyFlags) Problem(0, "key flags are not 0x40");
    if (header_.components() != kKeyComponents) Problem(0, "components is not 1");
    if (header_.entries_per_node() != kKeyEntriesPerNode) Problem(0, "entries per node is not 62");
    const auto& b = header_.bytes();
    if (!std::all_of(b.begin() + key_header::kReserved, b.begin() + key_header::kKeyFlags,
                     [](std::uint8_t c) { return c == 0; }) ||
        !std::all_of(b.begin() + key_header::kUsedBytes, b.end(),
                     [](std::uint8_t c) { return c == 0; })) {
      Problem(0, "reserved bytes are not zero");
    }
    const std::uint64_t blocks_in_file = size_ / kKeyBlockSize - 1;
    const std::uint32_t count = header_.block_count();
    if (count == 0) Problem(0, "block count is 0");
    if (size_ % kKeyBlockSize != 0) Problem(0, "file size is not a whole number of blocks");
    if (blocks_in_file < count) Problem(0, "block count goes beyond the end of the file");
    if (blocks_in_file > count) Problem(0, "blocks in the file beyond the block count");
    // Block numbers above this are treated as out of range. With 5 blocks in the file, header
    // included, and a block count of 6, blocks_in_file and usable_ are 4; with a count of 3,
    // usable_ is 3.
    usable_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, blocks_in_file));
    const bool root_ok = header_.root() >= 1 && header_.root() <= usable_;
    if (!root_ok) Problem(0, "root block out of range");
    if (header_.last_leaf() < 1 || header_.last_leaf() > usable_) {
      Problem(0, "last leaf out of range");
    }
    const bool depth_ok = header_.depth() >= 1 && header_.depth() <= kKeyMaxDepth;
    if (!depth_ok) Problem(0, "depth out of range");
    // Only what would mislead the walk ends the check here; wrong key flags or a wrong last leaf
    // are noted and the tree is still examined.
    return root_ok && depth_ok && header_.entry_length() == kKeyEntryLength &&
           header_.entries_per_node() == kKeyEntriesPerNode;
  }

  // A block that cannot be read is a problem of its own and reads as zeros.
  KeyNode Node(std::uint32_t block) {
    KeyNode node;
    if (!read_(block, &node.bytes())) {
      Problem(block, "the block cannot be read");
      // The failed read may have left part of a block behind; zeros let the walk go on with a
      // defined node.
      node.bytes().fill(0);
    }
    return node;
  }

  // Goes breadth first: `level` holds one level from left to right, and the children collected in
  // `below` become the next. That order gives each node's expected neighbours and lets leaf
  // entries be compared across node borders.
  void CheckTree() {
    reached_.assign(std::size_t{usable_} + 1, false);
    struct Member {
      std::uint32_t block;
      std::uint32_t holder;  // the node whose entry points here, 0 for the root
      KeyValue expected_highest;
    };
    std::vector<Member> level{{header_.root(), 0, {}}};
    reached_[header_.root()] = true;
    const int depth = header_.depth();
    bool have_last = false;
    KeyValue last_value{};
    std::uint32_t last_slot = 0;
    std::uint64_t entries = 0;
    std::uint32_t first_slot = 0;
    for (int l = 0; l < depth && !level.empty(); ++l) {
      const bool leaf = l == depth - 1;
      std::vector<Member> below;
      for (std::size_t i = 0; i < level.size(); ++i) {
        const Member& m = level[i];
        const KeyNode node = Node(m.block);
        const int count = node.count();
        if (count > kFull) {
          Problem(m.block, "entry count above 62");
          // Skipped before its entries are touched, as more than 62 would run past the block. Its
          // children are not queued, so one bad count can bring further reports from the totals
          // and from CheckUnreached.
          continue;
        }
        // Only a tree of depth 1 whose header counts no entries may have a node without any.
        const bool empty_root = l == 0 && leaf && header_.entry_count() == 0;
        if (count == 0 && !empty_root) Problem(m.block, "node without entries");
        const std::uint32_t want_next = i + 1 < level.size() ? level[i + 1].block : 0;
        const std::uint32_t want_previous = i > 0 ? level[i - 1].block : 0;
        if (node.next() != want_next) Problem(m.block, "next does not name the right neighbour");
        if (node.previous() != want_previous) {
          Problem(m.block, "previous does not name the left neighbour");
        }
        if (node.parent() != m.holder) {
          Problem(m.block, "parent does not name the node that holds its entry");
        }
        const auto& b = node.bytes();
        if (!std::all_of(b.begin() + key_node::kEntries + kKeyEntryLength * count, b.end(),
                         [](std::uint8_t c) { return c == 0; })) {
          Problem(m.block, "bytes after the entries are not zero");
        }
        if (l > 0 && count > 0 && node.highest() != m.expected_highest) {
          Problem(m.block, "parent entry does not carry the highest value");
        }
        for (int e = 0; e < count; ++e) {
          const KeyEntry entry = node.entry(e);
          if (leaf) {
            // last_value and last_slot carry over from the leaf on the left. An entry that fails
            // EntryLess is reported as out of order only, even when its value equals the last; the
            // duplicate report is for an equal value that still passes.
            if (have_last && !EntryLess(last_value, last_slot, entry.value, entry.pointer)) {
              Problem(m.block, "entries out of order");
            } else if (have_last && last_value == entry.value) {
              Problem(m.block, "a key value twice");
            }
            if (!have_last) first_slot = entry.pointer;
            have_last = true;
            last_value = entry.value;
            last_slot = entry.pointer;
            ++entries;
            continue;
          }
          // Equal neighbours are let through in inner nodes, and the comparison stays within one
          // node.
          if (e > 0 && entry.value < node.value(e - 1)) Problem(m.block, "entries out of order");
          if (entry.pointer < 1 || entry.pointer > usable_) {
            Problem(m.block, "child block out of range");
          } else if (reached_[entry.pointer]) {
            Problem(m.block, "child block reached twice");
          } else {
            // Marked as soon as it is queued, so a block enters the walk at most once and a
            // pointer back up the tree cannot make it loop.
            reached_[entry.pointer] = true;
            below.push_back({entry.pointer, m.block, entry.value});
          }
        }
      }
      if (leaf) {
        if (level.back().block != header_.last_leaf()) {
          Problem(0, "last leaf is not the rightmost leaf");
        }
      } else if (below.empty()) {
        Problem(level.front().block, "inner level without children");
      }
      level = std::move(below);
    }
    if (entries != header_.entry_count()) Problem(0, "entry count does not match the leaves");
    if (header_.first_slot() != (have_last ? first_slot : 0)) {
      Problem(0, "first slot is not the slot of the first entry");
    }
    if (header_.last_slot() != (have_last ? last_slot : 0)) {
      Problem(0, "last slot is not the slot of the last entry");
    }
  }

  // Needs the marks set by CheckTree. An unreadable block is reported by Node and then passes as
  // zeros, so it gives one problem here, not two.
  void CheckUnreached() {
    for (std::uint32_t b = 1; b <= usable_; ++b) {
      if (reached_[b]) continue;
      const KeyNode node = Node(b);
      if (!std::all_of(node.bytes().begin(), node.bytes().end(),
                       [](std::uint8_t c) { return c == 0; })) {
        Problem(b, "block outside the tree is not zeros");
      }
    }
  }

  const std::uint64_t size_;
  const KeyBlockReader& read_;
  KeyHeader header_;
  std::uint32_t usable_ = 0;
  std::vector<bool> reached_;
  std::vector<KeyProblem> problems_;
};

}  // namespace

std::string KeyProblemText(const KeyProblem& problem) {
  return "block " + std::to_string(problem.block) + ": " + problem.what;
}

std::vector<KeyProblem> CheckKeyImage(const std::vector<std::uint8_t>& file) {
  const KeyBlockReader read = [&file](std::uint32_t block, KeyBlock* bytes) {
    const std::size_t at = std::size_t{block} * kKeyBlockSize;
    // Refuses a block that is not whole, such as a tail cut short; CheckHeader reports the odd
    // size itself.
    if (at + kKeyBlockSize > file.size()) return false;
    std::memcpy(bytes->data(), &file[at], kKeyBlockSize);
    return true;
  };
  return CheckKeyBlocks(file.size(), read);
}

std::vector<KeyProblem> CheckKeyBlocks(std::uint64_t file_size, const KeyBlockReader& read) {
  return Checker(file_size, read).Run();
}

std::vector<KeyProblem> CheckKeyFile(platform::FileServices& files, const std::string& full_name) {
  platform::FileHandle handle = platform::kNoFile;
  if (!files.Open(full_name, platform::Access::kReadOnly, platform::Sharing::kCompatibility, &handle)
           .ok()) {
    return {{0, "cannot open the file"}};
  }
  std::uint64_t size = 0;
  std::vector<std::uint8_t> image;
  bool read = files.Size(handle, &size).ok();
  if (read) {
    image.resize(static_cast<std::size_t>(size));
    const platform::IoResult r = files.ReadAt(handle, 0, image.data(), image.size());
    // A short read counts as a failure, since the rest of the image would be checked as if its
    // zeros had come from the file.
    read = r.ok() && r.bytes == image.size();
  }
  (void)files.Close(handle);
  if (!read) return {{0, "cannot read the file"}};
  return CheckKeyImage(image);
}

}  // namespace storage
