#pragma once
// The B-tree operations on an open key file: look up, insert and delete.
//
// Descents remember the path from the root (block and entry position on each
// level), and every upward step takes its ancestors from that path; the
// parent links stored in the nodes are written, always naming the node that
// holds the entry, but never followed. So a file whose parent links are
// stale is still kept correct.
//
// Each insert or delete works on copies of the nodes it touches; at its end
// every changed node is written and committed, then the header, and the file
// is committed again (Finish gives the order). The root node stays in memory
// between operations.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "storage/key_blocks.h"
#include "storage/key_node.h"

namespace storage {

// The fields of block 0.
class KeyHeader {
 public:
  KeyHeader() { bytes_.fill(0); }
  explicit KeyHeader(const KeyBlock& bytes) : bytes_(bytes) {}
  // The header of an empty key: root 1, block count 1, last leaf 1, depth 1.
  static KeyHeader Empty();

  const KeyBlock& bytes() const { return bytes_; }
  std::uint32_t root() const { return U32(key_header::kRootBlock); }
  std::uint32_t entry_count() const { return U32(key_header::kEntryCount); }
  std::uint32_t block_count() const { return U32(key_header::kBlockCount); }
  std::uint32_t last_leaf() const { return U32(key_header::kLastLeaf); }
  std::uint32_t last_slot() const { return U32(key_header::kLastSlot); }
  std::uint32_t first_slot() const { return U32(key_header::kFirstSlot); }
  std::uint8_t key_flags() const { return bytes_[key_header::kKeyFlags]; }
  std::uint8_t entries_per_node() const { return bytes_[key_header::kEntriesPerNode]; }
  std::uint8_t components() const { return bytes_[key_header::kComponents]; }
  std::uint16_t entry_length() const { return GetU16(&bytes_[key_header::kEntryLength]); }
  std::uint16_t depth() const { return GetU16(&bytes_[key_header::kDepth]); }

  void set_root(std::uint32_t v) { SetU32(key_header::kRootBlock, v); }
  void set_entry_count(std::uint32_t v) { SetU32(key_header::kEntryCount, v); }
  void set_block_count(std::uint32_t v) { SetU32(key_header::kBlockCount, v); }
  void set_last_leaf(std::uint32_t v) { SetU32(key_header::kLastLeaf, v); }
  void set_last_slot(std::uint32_t v) { SetU32(key_header::kLastSlot, v); }
  void set_first_slot(std::uint32_t v) { SetU32(key_header::kFirstSlot, v); }
  void set_depth(std::uint16_t v) { PutU16(&bytes_[key_header::kDepth], v); }
  // Key flags, entries per node, components and entry length of this key.
  void SetKeyDescription();

  // Whether the fields describe this key: entry length, key flags,
  // components, entries per node, and depth and block numbers in range.
  bool FitsThisKey() const;

 private:
  std::uint32_t U32(std::size_t at) const { return GetU32(&bytes_[at]); }
  void SetU32(std::size_t at, std::uint32_t v) { PutU32(&bytes_[at], v); }
  KeyBlock bytes_;
};

class KeyTree {
 public:
  // `blocks` is the open key file, `header` its block 0 and `root` its root
  // node, both already read and checked.
  KeyTree(KeyBlocks blocks, const KeyHeader& header, const KeyNode& root)
      : blocks_(std::move(blocks)), header_(header), root_(root) {}

  KeyBlocks& blocks() { return blocks_; }
  const KeyHeader& header() const { return header_; }
  // Takes a header and root read afresh (a reader beside another writer).
  void Refresh(const KeyHeader& header, const KeyNode& root) {
    header_ = header;
    root_ = root;
  }

  // The slot of the first entry whose value is exactly `v`.
  std::optional<std::uint32_t> Find(const KeyValue& v);
  // Enters (v, slot); false (and nothing changed) when an entry has the
  // value v already.
  bool Insert(const KeyValue& v, std::uint32_t slot);
  // Removes (v, slot); false (and nothing changed) when it is not there.
  bool Delete(const KeyValue& v, std::uint32_t slot);

 private:
  struct Step {
    std::uint32_t block = 0;
    int index = 0;  // the entry followed down, or the leaf position
  };
  using Path = std::vector<Step>;

  // Look up; within an insert the nodes are kept in the operation's copies.
  std::optional<std::uint32_t> Search(const KeyValue& v, bool in_operation);
  // A node for a look up: the root, or a copy read into scratch_.
  const KeyNode& ReadNode(std::uint32_t block);
  // The node as it stands in this operation; Modify marks it for writing.
  const KeyNode& Load(std::uint32_t block);
  KeyNode& Modify(std::uint32_t block);
  // A new node at block count + 1.
  std::uint32_t NewNode();
  void SetParent(std::uint32_t child, std::uint32_t parent);
  // Writes the changed nodes and the header, commits, and ends the operation.
  void Finish();
  void MarkDirty(std::uint32_t block);
  // Starts an insert or a delete.
  void Begin();
  // Ends an operation without writing (also what a stopped one left behind).
  void Discard();

  // Fills path_ for an insert of (v, slot); true when it goes after the last
  // entry of the key.
  bool DescendForInsert(const KeyValue& v, std::uint32_t slot);
  bool DescendExact(const KeyValue& v, std::uint32_t slot);
  // The path to the left neighbour of the node at `level` on path_, as
  // steps for the levels above it; the neighbour's block in *block.
  Path PathToPrevious(int level, std::uint32_t* block);

  void AppendAt(int level, const KeyEntry& e);
  void InsertAt(int level, int p, const KeyEntry& e);
  void RemoveAt(int level, int p, bool* root_changed);
  // The entries of `path` above `level` take `v` as the highest value of
  // the node below them, upward while the changed entry is its node's last.
  void ReplaceHighest(const Path& path, int level, const KeyValue& v);
  void NewRoot(std::uint32_t left, std::uint32_t right);
  std::uint32_t EdgeSlot(bool last);

  int leaf_level() const { return header_.depth() - 1; }

  KeyBlocks blocks_;
  KeyHeader header_;
  KeyNode root_;
  KeyNode scratch_;
  std::map<std::uint32_t, KeyNode> work_;
  std::vector<std::uint32_t> dirty_;  // in the order of their first change
  std::uint64_t first_new_block_ = 0;  // blocks from here on are new in this operation
  Path path_;
};

}  // namespace storage
