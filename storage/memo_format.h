#pragma once
// The byte layout of QUENDARO.MEM, which holds the remarks as chains of
// 256-byte blocks. Integers are little-endian.
//
// File:
//   OFFSET              SIZE FIELD      MEANING
//   0                   u16  signature  0x334D (bytes 4D 33)
//   2                   u32  free list  first free block, 0 when none
//   6 + (n - 1) * 256   256  block n    blocks are numbered from 1
//
// Block:
//   OFFSET SIZE FIELD  MEANING
//   0      u32  next   next block of the same chain (or of the free list), 0 in the last
//   4      252  text   the next 252 characters of the remark; in a chain's last
//                      block the text after the remark's end is zero bytes
//
// A remark is stored up to its last non-space character (trailing spaces are
// not stored): L characters take ceil(L / 252) blocks, so a 375-character
// remark takes at most 2. The record slot in the data file links to the
// chain's first block, 0 for an empty remark. A new file is just the 6-byte
// header; once a block exists the length is 6 plus whole blocks.

#include <cstddef>
#include <cstdint>

namespace storage {

inline constexpr std::size_t kMemoHeaderSize = 6;
inline constexpr std::size_t kMemoBlockSize = 256;
inline constexpr std::size_t kMemoNextSize = 4;
inline constexpr std::size_t kMemoTextSize = kMemoBlockSize - kMemoNextSize;
static_assert(kMemoTextSize == 252);
inline constexpr std::uint16_t kMemoSignature = 0x334D;

// The most blocks a memo file of this system can hold, with room to spare: a
// remark takes at most 2 blocks, a data file holds at most 109,208 records
// (one a date, 1801-2099), free blocks are handed out again before the file
// grows, and runs cut off in the middle of a save leave a few blocks
// unlinked. Twice the blocks all remarks could ever hold at once.
inline constexpr std::uint64_t kMostMemoBlocks = 2 * 2 * 109208;

namespace memo_header {
inline constexpr std::size_t kSignature = 0;
inline constexpr std::size_t kFreeList = 2;
}  // namespace memo_header

namespace memo_block {
inline constexpr std::size_t kNext = 0;
inline constexpr std::size_t kText = kMemoNextSize;
}  // namespace memo_block

// The file offset of block n (n >= 1).
constexpr std::uint64_t MemoBlockOffset(std::uint32_t n) {
  return kMemoHeaderSize + std::uint64_t{n - 1} * kMemoBlockSize;
}

}  // namespace storage
