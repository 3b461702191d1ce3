// The streaming scan of a file set: QUENDARO.MEM, its header, free list and blocks.
#include "tools/files/set/file_set_scan_parts.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "shell/values.h"
#include "storage/byte_coding.h"
#include "storage/data_format.h"
#include "storage/memo_format.h"

namespace tools {
namespace scan_parts {

void Scanner::ScanMemoHeader() {
  FileSource& memo = *sources_.memo;
  if (NotAFile(memo, FileKind::kMemo)) return;
  if (!memo.present()) {
    Problem(FileKind::kMemo, "", "the file is missing");
    return;
  }
  std::uint8_t header[storage::kMemoHeaderSize] = {};
  const platform::IoResult got = memo.Read(0, header, sizeof header);
  if (Failed(got.error, FileKind::kMemo)) return;
  if (got.bytes < storage::kMemoHeaderSize) {
    Problem(FileKind::kMemo, Offset(0),
            "the file is shorter than its " + std::to_string(storage::kMemoHeaderSize) +
                "-byte header");
    return;
  }
  if (GetU16(&header[storage::memo_header::kSignature]) != storage::kMemoSignature) {
    // The blocks may still hold the remarks; they are read all the same.
    Problem(FileKind::kMemo, Offset(storage::memo_header::kSignature),
            "the signature is " + Hex(GetU16(&header[storage::memo_header::kSignature]), 4) +
                ", not " + Hex(storage::kMemoSignature, 4));
  }
  memo_usable_ = scan_.memo_usable = true;
  const std::uint64_t body = memo.size() - storage::kMemoHeaderSize;
  const std::uint64_t blocks = body / storage::kMemoBlockSize;
  // Block numbers are 32 bits: blocks beyond can never be reached.
  scan_.memo_blocks = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, 0xFFFFFFFEu));
  if (body % storage::kMemoBlockSize != 0) {
    Note(FileKind::kMemo, BlockPlace(scan_.memo_blocks + 1),
         "the file ends in a part of a block");
  }
  // The remarks of every day 1801-2099 fit in far fewer blocks; the calendar
  // refuses a memo file this long (its own blocks are still read here).
  if (blocks > storage::kMostMemoBlocks) {
    Problem(FileKind::kMemo, "",
            "the file holds " + std::to_string(blocks) + " blocks, more than the remarks of "
            "every day 1801-2099 can need (" + std::to_string(storage::kMostMemoBlocks) + ")");
  }
  // The free list is followed until it ends, leaves the file or comes back
  // to a block it has passed: it holds no more blocks than the file does.
  std::unordered_set<std::uint32_t> seen;
  std::uint32_t b = GetU32(&header[storage::memo_header::kFreeList]);
  std::string from = Offset(storage::memo_header::kFreeList);
  while (b != 0) {
    if (b > scan_.memo_blocks) {
      Problem(FileKind::kMemo, from,
              "the free list goes to block " + std::to_string(b) + ", beyond the file");
      break;
    }
    if (!seen.insert(b).second) {
      Problem(FileKind::kMemo, from,
              "the free list comes back to block " + std::to_string(b) + " (a loop)");
      break;
    }
    free_.push_back(b);
    from = BlockPlace(b);
    std::uint8_t next[storage::kMemoNextSize] = {};
    const platform::IoResult read = memo.Read(storage::MemoBlockOffset(b), next, sizeof next);
    if (Failed(read.error, FileKind::kMemo)) return;
    b = GetU32(next + storage::memo_block::kNext);
  }
  scan_.free_blocks = static_cast<std::uint32_t>(free_.size());
  std::sort(free_.begin(), free_.end());
}

bool Scanner::IsFree(std::uint32_t block) const {
  return std::binary_search(free_.begin(), free_.end(), block);
}

// Every block in at most one place: one remark or the free list. The
// remarks' blocks were collected as the slots were read.
void Scanner::ScanBlockOwners() {
  if (!memo_usable_) return;
  std::stable_sort(owners_.begin(), owners_.end(),
                   [](const Owner& a, const Owner& b) { return a.block < b.block; });
  for (std::size_t i = 0; i < owners_.size(); ++i) {
    const Owner& o = owners_[i];
    const bool first_claim = i == 0 || owners_[i - 1].block != o.block;
    if (IsFree(o.block)) {
      Problem(FileKind::kMemo, BlockPlace(o.block),
              "the block is on the free list and in the remark of slot " +
                  std::to_string(o.slot));
    } else if (!first_claim) {
      Problem(FileKind::kMemo, BlockPlace(o.block),
              "the block is in the remarks of slot " + std::to_string(owners_[i - 1].slot) +
                  " and slot " + std::to_string(o.slot));
    } else {
      ++scan_.remark_blocks;
    }
  }
  // The blocks in no remark and not on the free list, and the first of them.
  std::uint64_t placed = 0;
  std::uint32_t first_leftover = 0;
  std::uint32_t expect = 1;
  std::size_t f = 0;
  std::size_t o = 0;
  while (f < free_.size() || o < owners_.size()) {
    std::uint32_t b;
    if (o >= owners_.size() || (f < free_.size() && free_[f] <= owners_[o].block)) {
      b = free_[f++];
    } else {
      b = owners_[o++].block;
    }
    if (b < expect) continue;  // the same block again
    if (b > expect && first_leftover == 0) first_leftover = expect;
    ++placed;
    expect = b + 1;
  }
  if (first_leftover == 0 && expect <= scan_.memo_blocks) first_leftover = expect;
  const std::uint64_t leftover = scan_.memo_blocks - placed;
  if (leftover > 0) {
    Note(FileKind::kMemo, BlockPlace(first_leftover),
         std::to_string(leftover) + (leftover == 1 ? " block is" : " blocks are") +
             " in no remark and not on the free list (a save cut short)");
  }
  owners_.clear();
  owners_.shrink_to_fit();
}

}  // namespace scan_parts
}  // namespace tools
