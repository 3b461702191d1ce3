#include "storage/key_tree.h"

#include <algorithm>
#include <array>

namespace storage {

namespace {
constexpr int kFull = static_cast<int>(kKeyEntriesPerNode);
}  // namespace

// ---- Header -------------------------------------------------------------------

KeyHeader KeyHeader::Empty() {
  KeyHeader h;
  h.set_root(1);
  h.set_block_count(1);
  h.set_last_leaf(1);
  h.set_depth(1);
  h.SetKeyDescription();
  return h;
}

void KeyHeader::SetKeyDescription() {
  bytes_[key_header::kKeyFlags] = kKeyFlags;
  bytes_[key_header::kEntriesPerNode] = static_cast<std::uint8_t>(kKeyEntriesPerNode);
  bytes_[key_header::kComponents] = kKeyComponents;
  PutU16(&bytes_[key_header::kEntryLength], static_cast<std::uint16_t>(kKeyEntryLength));
}

bool KeyHeader::FitsThisKey() const {
  const std::uint32_t blocks = block_count();
  auto in_range = [blocks](std::uint32_t b) { return b >= 1 && b <= blocks; };
  return entry_length() == kKeyEntryLength && key_flags() == kKeyFlags &&
         components() == kKeyComponents && entries_per_node() == kKeyEntriesPerNode &&
         depth() >= 1 && depth() <= kKeyMaxDepth && depth() <= blocks && in_range(root()) &&
         in_range(last_leaf());
}

// ---- Nodes of one operation ---------------------------------------------------

const KeyNode& KeyTree::Load(std::uint32_t block) {
  auto it = work_.find(block);
  if (it != work_.end()) return it->second;
  if (block == 0 || block > header_.block_count()) blocks_.Damaged();
  KeyNode& node = work_[block];
  if (block == header_.root()) {
    node = root_;
  } else if (!blocks_.ReadNode(block, &node)) {
    blocks_.Damaged();
  }
  return node;
}

KeyNode& KeyTree::Modify(std::uint32_t block) {
  Load(block);
  MarkDirty(block);
  return work_[block];
}

void KeyTree::MarkDirty(std::uint32_t block) {
  if (std::find(dirty_.begin(), dirty_.end(), block) == dirty_.end()) dirty_.push_back(block);
}

std::uint32_t KeyTree::NewNode() {
  if (header_.block_count() == UINT32_MAX) blocks_.Damaged();
  const std::uint32_t block = header_.block_count() + 1;
  header_.set_block_count(block);
  work_[block] = KeyNode();
  MarkDirty(block);
  return block;
}

void KeyTree::SetParent(std::uint32_t child, std::uint32_t parent) {
  if (Load(child).parent() != parent) Modify(child).set_parent(parent);
}

// The order of the writes keeps every entry findable if the program is
// killed between two of them: first the new nodes, which nothing points to
// yet; then the changed nodes, the last changed first, so that a parent is
// written before the child that gives entries to a new node and a left
// neighbour that takes an entry before the node that gives it; then the
// header; and only then the nodes emptied into zeros, which the header or
// their parents have stopped pointing to.
//
// A disk may write back what it holds in any order when the power fails, so
// the nodes are committed before the header is written: a header on the disk
// then always has its nodes, and its entry count tells the truth about the
// key (the appointment file rebuilds a key whose count is behind the
// records). Likewise the header is committed before the emptied nodes are
// zeroed, as the old header may still point to one of them.
void KeyTree::Finish() {
  std::vector<std::uint32_t> order;
  for (const std::uint32_t block : dirty_) {
    if (block >= first_new_block_) order.push_back(block);
  }
  std::sort(order.begin(), order.end());
  std::vector<std::uint32_t> emptied;
  for (auto it = dirty_.rbegin(); it != dirty_.rend(); ++it) {
    if (*it >= first_new_block_) continue;
    (work_[*it].bytes() == KeyNode().bytes() ? emptied : order).push_back(*it);
  }
  for (const std::uint32_t block : order) blocks_.Write(block, work_[block].bytes().data());
  if (!order.empty()) blocks_.Commit();
  blocks_.Write(0, header_.bytes().data());
  if (!emptied.empty()) {
    blocks_.Commit();
    for (const std::uint32_t block : emptied) blocks_.Write(block, work_[block].bytes().data());
  }
  blocks_.Commit();
  root_ = Load(header_.root());
  Discard();
}

void KeyTree::Begin() {
  Discard();
  first_new_block_ = header_.block_count() + std::uint64_t{1};
}

void KeyTree::Discard() {
  work_.clear();
  dirty_.clear();
}

namespace {

// The blocks of one descent from the root. A child that names a block met
// above it on the way down (the root's first child naming the root) would
// send a look up round and round, or have it read an inner node as a leaf
// and find nothing: either is damage. A descent is no longer than the key's
// depth, which the header bounds.
class DescentBlocks {
 public:
  explicit DescentBlocks(KeyBlocks& blocks) : blocks_(blocks) {}
  void Meet(std::uint32_t block) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (met_[i] == block) blocks_.Damaged();
    }
    if (count_ == met_.size()) blocks_.Damaged();
    met_[count_++] = block;
  }

 private:
  KeyBlocks& blocks_;
  std::array<std::uint32_t, kKeyMaxDepth + 1> met_{};
  std::size_t count_ = 0;
};

}  // namespace

// ---- Look up ------------------------------------------------------------------

std::optional<std::uint32_t> KeyTree::Find(const KeyValue& v) { return Search(v, false); }

std::optional<std::uint32_t> KeyTree::Search(const KeyValue& v, bool in_operation) {
  if (header_.entry_count() == 0) return std::nullopt;
  auto node_at = [&](std::uint32_t block) -> const KeyNode& {
    return in_operation ? Load(block) : ReadNode(block);
  };
  DescentBlocks descent(blocks_);
  descent.Meet(header_.root());
  const KeyNode* node = &node_at(header_.root());
  for (int level = 0;; ++level) {
    // The first entry not below v, following next while a node has none.
    int i = node->LowerBound(v);
    for (std::uint32_t hops = 0; i == node->count(); ++hops) {
      if (node->next() == 0) return std::nullopt;
      if (hops >= header_.block_count()) blocks_.Damaged();
      node = &node_at(node->next());
      i = node->LowerBound(v);
    }
    if (level == leaf_level()) {
      if (node->ValueOrder(i) != KeyOrder(v)) return std::nullopt;
      return node->pointer(i);
    }
    descent.Meet(node->pointer(i));
    node = &node_at(node->pointer(i));
  }
}

const KeyNode& KeyTree::ReadNode(std::uint32_t block) {
  if (block == header_.root()) return root_;
  if (block == 0 || block > header_.block_count()) blocks_.Damaged();
  if (!blocks_.ReadNode(block, &scratch_)) blocks_.Damaged();
  return scratch_;
}

// ---- Descents -----------------------------------------------------------------

bool KeyTree::DescendForInsert(const KeyValue& v, std::uint32_t slot) {
  path_.assign(header_.depth(), Step{});
  std::uint32_t block = header_.root();
  DescentBlocks descent(blocks_);
  bool rightmost = true;  // every step so far took its node's last entry
  for (int level = 0; level < leaf_level(); ++level) {
    descent.Meet(block);
    const KeyNode& node = Load(block);
    if (node.count() == 0) blocks_.Damaged();
    int i = node.LowerBound(v);
    if (i == node.count()) {
      // Beyond every value of this node: only the rightmost path may say so,
      // and then the entry goes after the last entry of the key.
      if (!rightmost) blocks_.Damaged();
      i = node.count() - 1;
    }
    rightmost = rightmost && i == node.count() - 1;
    path_[level] = {block, i};
    block = node.pointer(i);
  }
  descent.Meet(block);
  const KeyNode& leaf = Load(block);
  const int p = leaf.UpperBound(v, slot);
  path_[leaf_level()] = {block, p};
  if (p < leaf.count()) return false;
  if (!rightmost || leaf.next() != 0) blocks_.Damaged();
  return true;
}

bool KeyTree::DescendExact(const KeyValue& v, std::uint32_t slot) {
  path_.assign(header_.depth(), Step{});
  std::uint32_t block = header_.root();
  DescentBlocks descent(blocks_);
  for (int level = 0; level <= leaf_level(); ++level) {
    descent.Meet(block);
    const KeyNode& node = Load(block);
    const int i = node.LowerBound(v);
    if (i == node.count()) return false;
    path_[level] = {block, i};
    if (level == leaf_level()) return node.value(i) == v && node.pointer(i) == slot;
    block = node.pointer(i);
  }
  return false;
}

KeyTree::Path KeyTree::PathToPrevious(int level, std::uint32_t* block) {
  Path path(path_.begin(), path_.begin() + level);
  int j = level - 1;
  while (j >= 0 && path[j].index == 0) --j;
  if (j < 0) blocks_.Damaged();  // leftmost on its level, yet it has a previous node
  --path[j].index;
  DescentBlocks descent(blocks_);
  for (int m = 0; m <= j; ++m) descent.Meet(path[m].block);
  std::uint32_t child = Load(path[j].block).pointer(path[j].index);
  for (int m = j + 1; m < level; ++m) {
    descent.Meet(child);
    const KeyNode& node = Load(child);
    if (node.count() == 0) blocks_.Damaged();
    path[m] = {child, node.count() - 1};
    child = node.pointer(node.count() - 1);
  }
  *block = child;
  return path;
}

// ---- Insert -------------------------------------------------------------------

bool KeyTree::Insert(const KeyValue& v, std::uint32_t slot) {
  Begin();
  // The look up keeps the nodes it reads for the descent that follows.
  if (Search(v, true)) {
    Discard();
    return false;
  }
  const bool after_last = DescendForInsert(v, slot);
  const Step at = path_[leaf_level()];
  header_.set_entry_count(header_.entry_count() + 1);
  if (at.index == 0 && Load(at.block).previous() == 0) header_.set_first_slot(slot);
  if (after_last) {
    header_.set_last_slot(slot);
    AppendAt(leaf_level(), {slot, v});
  } else {
    InsertAt(leaf_level(), at.index, {slot, v});
  }
  Finish();
  return true;
}

void KeyTree::AppendAt(int level, const KeyEntry& e) {
  const std::uint32_t x_block = path_[level].block;
  const bool inner = level < leaf_level();
  if (!Load(x_block).full()) {
    Modify(x_block).Append(e);
    if (inner) SetParent(e.pointer, x_block);
    ReplaceHighest(path_, level, e.value);
    return;
  }
  // The last node of the level is full: a new right neighbour takes the entry.
  const std::uint32_t n_block = NewNode();
  KeyNode& n = Modify(n_block);
  n.Append(e);
  n.set_previous(x_block);
  Modify(x_block).set_next(n_block);
  if (inner) SetParent(e.pointer, n_block);
  if (!inner) header_.set_last_leaf(n_block);
  if (level == 0) {
    NewRoot(x_block, n_block);
  } else {
    AppendAt(level - 1, {n_block, e.value});
  }
}

void KeyTree::InsertAt(int level, int p, const KeyEntry& e) {
  const std::uint32_t x_block = path_[level].block;
  const bool inner = level < leaf_level();
  if (!Load(x_block).full()) {
    Modify(x_block).InsertEntry(p, e);
    if (inner) SetParent(e.pointer, x_block);
    return;
  }
  // Full: first try to pass one entry to the left neighbour.
  if (const std::uint32_t prev = Load(x_block).previous(); prev != 0) {
    std::uint32_t found = 0;
    const Path prev_path = PathToPrevious(level, &found);
    if (found != prev) blocks_.Damaged();
    if (!Load(prev).full()) {
      KeyEntry moved = e;
      if (p > 0) {
        KeyNode& x = Modify(x_block);
        moved = x.RemoveEntry(0);
        x.InsertEntry(p - 1, e);
      }
      Modify(prev).Append(moved);
      if (inner) {
        SetParent(moved.pointer, prev);
        if (p > 0) SetParent(e.pointer, x_block);
      }
      ReplaceHighest(prev_path, level, moved.value);
      return;
    }
  }
  // Split: a new left neighbour.
  const std::uint32_t n_block = NewNode();
  KeyNode& x = Modify(x_block);
  KeyNode& n = Modify(n_block);
  if (!inner) {
    const int half = kFull / 2;
    for (int i = 0; i < half; ++i) n.Append(x.entry(i));
    x.RemoveFront(half);
    if (p <= half) {
      n.InsertEntry(p, e);
    } else {
      x.InsertEntry(p - half, e);
    }
  } else if (p == 0) {
    n.Append(e);
  } else {
    n.Append(x.RemoveEntry(0));
    x.InsertEntry(p - 1, e);
  }
  const std::uint32_t old_prev = x.previous();
  n.set_previous(old_prev);
  n.set_next(x_block);
  n.set_parent(x.parent());
  x.set_previous(n_block);
  if (old_prev != 0) Modify(old_prev).set_next(n_block);
  if (inner) {
    for (int i = 0; i < Load(n_block).count(); ++i) SetParent(Load(n_block).pointer(i), n_block);
    if (p > 0) SetParent(e.pointer, x_block);
  }
  if (level == 0) {
    NewRoot(n_block, x_block);
  } else {
    InsertAt(level - 1, path_[level - 1].index, {n_block, Load(n_block).highest()});
  }
}

void KeyTree::ReplaceHighest(const Path& path, int level, const KeyValue& v) {
  for (int j = level - 1; j >= 0; --j) {
    KeyNode& node = Modify(path[j].block);
    node.set_value(path[j].index, v);
    if (path[j].index != node.count() - 1) break;
  }
}

void KeyTree::NewRoot(std::uint32_t left, std::uint32_t right) {
  if (header_.depth() == UINT16_MAX) blocks_.Damaged();
  const KeyValue left_high = Load(left).highest();
  const KeyValue right_high = Load(right).highest();
  const std::uint32_t r_block = NewNode();
  KeyNode& r = Modify(r_block);
  r.Append({left, left_high});
  r.Append({right, right_high});
  Modify(left).set_parent(r_block);
  Modify(right).set_parent(r_block);
  header_.set_root(r_block);
  header_.set_depth(static_cast<std::uint16_t>(header_.depth() + 1));
}

// ---- Delete -------------------------------------------------------------------

bool KeyTree::Delete(const KeyValue& v, std::uint32_t slot) {
  Begin();
  if (header_.entry_count() == 0 || !DescendExact(v, slot)) {
    Discard();
    return false;
  }
  const Step at = path_[leaf_level()];
  const KeyNode& leaf = Load(at.block);
  const bool was_first = leaf.previous() == 0 && at.index == 0;
  const bool was_last = leaf.next() == 0 && at.index == leaf.count() - 1;
  bool root_changed = false;
  RemoveAt(leaf_level(), at.index, &root_changed);
  header_.set_entry_count(header_.entry_count() - 1);
  if (root_changed && header_.depth() > 1 && Load(header_.root()).count() == 1) {
    // The root gives way to its only child; the old root block stays as zeros.
    const std::uint32_t old_root = header_.root();
    const std::uint32_t child = Load(old_root).pointer(0);
    KeyNode& c = Modify(child);
    c.set_next(0);
    c.set_previous(0);
    c.set_parent(0);
    Modify(old_root).Clear();
    header_.set_root(child);
    header_.set_depth(static_cast<std::uint16_t>(header_.depth() - 1));
  }
  if (header_.entry_count() == 0) {
    header_.set_first_slot(0);
    header_.set_last_slot(0);
  } else {
    if (was_first) header_.set_first_slot(EdgeSlot(false));
    if (was_last) header_.set_last_slot(EdgeSlot(true));
  }
  Finish();
  return true;
}

void KeyTree::RemoveAt(int level, int p, bool* root_changed) {
  const std::uint32_t x_block = path_[level].block;
  KeyNode& x = Modify(x_block);
  x.RemoveEntry(p);
  if (level == 0) *root_changed = true;
  if (x.count() == 0) {
    if (level == 0) {
      // The key is empty: the root becomes an empty leaf.
      x.Clear();
      header_.set_depth(1);
      header_.set_last_leaf(x_block);
      return;
    }
    const std::uint32_t prev = x.previous();
    const std::uint32_t next = x.next();
    x.Clear();
    if (prev != 0) Modify(prev).set_next(next);
    if (next != 0) Modify(next).set_previous(prev);
    if (level == leaf_level() && next == 0) header_.set_last_leaf(prev);
    RemoveAt(level - 1, path_[level - 1].index, root_changed);
  } else if (p == x.count()) {
    ReplaceHighest(path_, level, x.highest());
  }
}

std::uint32_t KeyTree::EdgeSlot(bool last) {
  std::uint32_t block = header_.root();
  for (int level = 0;; ++level) {
    const KeyNode& node = Load(block);
    if (node.count() == 0) blocks_.Damaged();
    const int i = last ? node.count() - 1 : 0;
    if (level == leaf_level()) return node.pointer(i);
    block = node.pointer(i);
  }
}

}  // namespace storage
