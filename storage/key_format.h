#pragma once
// The byte layout of QUENDARO.K01. Block n occupies bytes n * 512 ... n * 512
// + 511; block 0 is the key header, blocks 1 and up are nodes. Integers are
// little-endian.
//
// Key header (block 0):
//   OFFSET SIZE FIELD            MEANING
//   0      u32  root block       block of the root node
//   4      u32  entry count      entries in the leaves (= records with an entry)
//   8      u32  block count      highest block in use; a new node takes block count + 1
//   12     u32  last leaf        block of the rightmost leaf
//   16     u32  last slot        slot of the last entry in key order, 0 when empty
//   20     u32  first slot       slot of the first entry in key order, 0 when empty
//   24     4    reserved         0
//   28     u8   key flags        0x40: every record gets an entry, also one dated 0
//   29     u8   entries per node what fits in 499 bytes: 499 / 8 = 62
//   30     u8   components       1
//   31     u16  entry length     key length + 4 = 8
//   33     u16  depth            node levels, 1 when the root is a leaf
//   35     477  reserved         0
//
// Node (blocks 1 and up):
//   OFFSET SIZE  FIELD        MEANING
//   0      u8    entry count  entries in use, 1 ... 62 (0 only in the empty root)
//   1      u32   next         right neighbour on the same level, 0 for the rightmost
//   5      u32   previous     left neighbour on the same level, 0 for the leftmost
//   9      u32   parent       node one level up that holds the entry for this one, 0 for the root
//   13     8x62  entries      in ascending order, then zero bytes (509 ... 511 are zero too)
//
// Entry (8 bytes):
//   OFFSET SIZE FIELD      MEANING
//   0      u32  pointer    leaf: the record's slot in the data file; inner node: a child block
//   4      4    key value  leaf: the record's date; inner node: the highest value below the child
//
// Key value of APP:DATE_KEY: the day number as a 32-bit two's-complement
// integer, most significant byte first, with the top bit inverted, so that
// comparing the four bytes unsigned orders the values as the signed numbers
// (0 is 80 00 00 00, -1 is 7F FF FF FF, 68670 is 80 01 0C 3E). Entries are
// ordered by key value, then by slot.
//
// An empty key (1,024 bytes) has root 1, block count 1, last leaf 1, depth 1
// and a block 1 of zeros. Blocks are never freed or reused: a node emptied by
// a delete stays in the file as a block of zeros.

#include <array>
#include <cstddef>
#include <cstdint>

#include "storage/byte_coding.h"

namespace storage {

inline constexpr std::size_t kKeyBlockSize = 512;
inline constexpr std::size_t kKeyNodeHeadSize = 13;
inline constexpr std::size_t kKeyLength = 4;
inline constexpr std::size_t kKeyEntryLength = kKeyLength + 4;
// Entries per node: what fits in 499 bytes.
inline constexpr std::size_t kKeyEntriesPerNode =
    (kKeyBlockSize - kKeyNodeHeadSize) / kKeyEntryLength;
static_assert(kKeyEntriesPerNode == 62);
static_assert(kKeyNodeHeadSize + kKeyEntryLength * kKeyEntriesPerNode <= kKeyBlockSize);
inline constexpr std::uint8_t kKeyFlags = 0x40;
inline constexpr std::uint8_t kKeyComponents = 1;
// The most node levels a key file of 2^32 blocks can have; deeper is damage.
inline constexpr std::uint32_t kKeyMaxDepth = 32;
// The most blocks a key file of this system can hold, with room to spare:
// every node but an empty root holds an entry, blocks are freed only by a
// rewrite that moves a day (which the program never makes), and there is at
// most one entry a date from 1801 to 2099 (109,208). Twice that, and a root.
inline constexpr std::uint32_t kMostKeyBlocks = 2 * 109208 + kKeyMaxDepth;

namespace key_header {
inline constexpr std::size_t kRootBlock = 0;
inline constexpr std::size_t kEntryCount = 4;
inline constexpr std::size_t kBlockCount = 8;
inline constexpr std::size_t kLastLeaf = 12;
inline constexpr std::size_t kLastSlot = 16;
inline constexpr std::size_t kFirstSlot = 20;
inline constexpr std::size_t kReserved = 24;  // 4 bytes, zero
inline constexpr std::size_t kKeyFlags = 28;
inline constexpr std::size_t kEntriesPerNode = 29;
inline constexpr std::size_t kComponents = 30;
inline constexpr std::size_t kEntryLength = 31;
inline constexpr std::size_t kDepth = 33;
inline constexpr std::size_t kUsedBytes = 35;  // the rest of block 0 is reserved
}  // namespace key_header

namespace key_node {
inline constexpr std::size_t kEntryCount = 0;
inline constexpr std::size_t kNext = 1;
inline constexpr std::size_t kPrevious = 5;
inline constexpr std::size_t kParent = 9;
inline constexpr std::size_t kEntries = kKeyNodeHeadSize;
}  // namespace key_node

using KeyValue = std::array<std::uint8_t, kKeyLength>;

// Four bytes read most significant first.
constexpr std::uint32_t GetU32BigEndian(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// A key value as a number with the same order as its bytes compared unsigned.
constexpr std::uint32_t KeyOrder(const KeyValue& value) { return GetU32BigEndian(value.data()); }

// The order-preserving bytes of a date, and back.
constexpr KeyValue DateKeyValue(std::int32_t date) {
  const std::uint32_t v = static_cast<std::uint32_t>(date) ^ 0x80000000u;
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
constexpr std::int32_t DateOfKeyValue(const KeyValue& value) {
  return static_cast<std::int32_t>(KeyOrder(value) ^ 0x80000000u);
}

}  // namespace storage
