#pragma once
// One 512-byte block of the key file, header or node, kept as its bytes so
// that what is written back is exactly what was read plus the changes made.
// The node layout is in storage/key_format.h.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "storage/key_format.h"

namespace storage {

using KeyBlock = std::array<std::uint8_t, kKeyBlockSize>;

struct KeyEntry {
  std::uint32_t pointer = 0;  // leaf: record slot; inner node: child block
  KeyValue value{};
};

// The order of entries: by key value (unsigned bytes), then by slot.
inline bool EntryLess(const KeyValue& a, std::uint32_t a_slot, const KeyValue& b,
                      std::uint32_t b_slot) {
  const std::uint32_t x = KeyOrder(a);
  const std::uint32_t y = KeyOrder(b);
  return x != y ? x < y : a_slot < b_slot;
}

class KeyNode {
 public:
  KeyNode() { bytes_.fill(0); }

  KeyBlock& bytes() { return bytes_; }
  const KeyBlock& bytes() const { return bytes_; }

  int count() const { return bytes_[key_node::kEntryCount]; }
  bool full() const { return count() >= static_cast<int>(kKeyEntriesPerNode); }
  std::uint32_t next() const { return GetU32(&bytes_[key_node::kNext]); }
  std::uint32_t previous() const { return GetU32(&bytes_[key_node::kPrevious]); }
  std::uint32_t parent() const { return GetU32(&bytes_[key_node::kParent]); }
  void set_next(std::uint32_t block) { PutU32(&bytes_[key_node::kNext], block); }
  void set_previous(std::uint32_t block) { PutU32(&bytes_[key_node::kPrevious], block); }
  void set_parent(std::uint32_t block) { PutU32(&bytes_[key_node::kParent], block); }

  std::uint32_t pointer(int i) const { return GetU32(At(i)); }
  KeyValue value(int i) const {
    KeyValue v;
    std::memcpy(v.data(), At(i) + 4, kKeyLength);
    return v;
  }
  void set_value(int i, const KeyValue& v) { std::memcpy(At(i) + 4, v.data(), kKeyLength); }
  KeyEntry entry(int i) const { return {pointer(i), value(i)}; }
  // The value of entry i as KeyOrder gives it.
  std::uint32_t ValueOrder(int i) const { return GetU32BigEndian(At(i) + 4); }
  KeyValue highest() const { return value(count() - 1); }

  // The first entry whose key value is at least `v` (count() when none).
  int LowerBound(const KeyValue& v) const {
    const std::uint32_t order = KeyOrder(v);
    int i = 0;
    while (i < count() && ValueOrder(i) < order) ++i;
    return i;
  }
  // The first entry that comes after (v, slot) in the order of entries.
  int UpperBound(const KeyValue& v, std::uint32_t slot) const {
    const std::uint32_t order = KeyOrder(v);
    int i = 0;
    while (i < count() && (ValueOrder(i) < order || (ValueOrder(i) == order && pointer(i) <= slot))) {
      ++i;
    }
    return i;
  }

  // Puts `e` at position p; the entries from p on move one place right.
  void InsertEntry(int p, const KeyEntry& e) {
    std::uint8_t* at = At(p);
    std::memmove(at + kKeyEntryLength, at, kKeyEntryLength * static_cast<std::size_t>(count() - p));
    Put(at, e);
    bytes_[key_node::kEntryCount] = static_cast<std::uint8_t>(count() + 1);
  }
  void Append(const KeyEntry& e) { InsertEntry(count(), e); }
  // Takes out the entry at p; the later ones move one place left and the
  // freed place is zeroed.
  KeyEntry RemoveEntry(int p) {
    const KeyEntry e = entry(p);
    std::uint8_t* at = At(p);
    std::memmove(at, at + kKeyEntryLength,
                 kKeyEntryLength * static_cast<std::size_t>(count() - p - 1));
    std::memset(At(count() - 1), 0, kKeyEntryLength);
    bytes_[key_node::kEntryCount] = static_cast<std::uint8_t>(count() - 1);
    return e;
  }
  // Takes out the first n entries, moving the rest to the front.
  void RemoveFront(int n) {
    const std::size_t rest = kKeyEntryLength * static_cast<std::size_t>(count() - n);
    std::memmove(At(0), At(n), rest);
    std::memset(At(0) + rest, 0, kKeyEntryLength * static_cast<std::size_t>(n));
    bytes_[key_node::kEntryCount] = static_cast<std::uint8_t>(count() - n);
  }
  void Clear() { bytes_.fill(0); }

 private:
  std::uint8_t* At(int i) { return &bytes_[key_node::kEntries + kKeyEntryLength * i]; }
  const std::uint8_t* At(int i) const {
    return &bytes_[key_node::kEntries + kKeyEntryLength * i];
  }
  static void Put(std::uint8_t* at, const KeyEntry& e) {
    PutU32(at, e.pointer);
    std::memcpy(at + 4, e.value.data(), kKeyLength);
  }

  KeyBlock bytes_;
};

}  // namespace storage
