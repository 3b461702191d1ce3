#include "storage/memo_file.h"

#include <algorithm>
#include <array>
#include <vector>

#include "shell/error_codes.h"
#include "storage/byte_coding.h"
#include "storage/file_create.h"
#include "storage/memo_format.h"

namespace storage {

namespace {

// A remark is stored up to its last non-space character.
std::size_t StoredLength(std::string_view remark) {
  std::size_t end = remark.find_last_not_of(' ');
  return end == std::string_view::npos ? 0 : end + 1;
}

std::uint32_t BlocksFor(std::size_t length) {
  return static_cast<std::uint32_t>((length + kMemoTextSize - 1) / kMemoTextSize);
}

constexpr const char* kFreeListIntoRemark =
    "The memo file's list of free blocks leads into a remark still in use; nothing was "
    "changed. quendaro-files check tells more.";
constexpr const char* kChainIntoRemark =
    "A remark's chain of memo blocks runs into another remark; nothing was changed. "
    "quendaro-files check tells more.";
constexpr const char* kSharedBlock =
    "Two remarks share memo blocks; nothing was changed. quendaro-files check tells more.";

bool Holds(const std::vector<std::uint32_t>& chain, std::uint32_t n) {
  return std::find(chain.begin(), chain.end(), n) != chain.end();
}

}  // namespace

struct MemoFile::Block {
  std::array<std::uint8_t, kMemoBlockSize> bytes{};

  std::uint32_t next() const { return GetU32(bytes.data()); }
  void set_next(std::uint32_t n) { PutU32(bytes.data(), n); }
  // Piece `index` of the stored text; the rest of the last piece is zeros.
  void SetText(std::string_view remark, std::size_t stored, std::uint32_t index) {
    std::size_t from = std::size_t{index} * kMemoTextSize;
    std::size_t count = std::min(kMemoTextSize, stored - from);
    std::fill(bytes.begin() + kMemoNextSize, bytes.end(), 0);
    std::copy_n(remark.data() + from, count, bytes.begin() + kMemoNextSize);
  }
};

MemoFile::MemoFile(platform::FileServices& files, quendaro::FatalStop& fatal)
    : files_(files), fatal_(fatal) {}

MemoFile::~MemoFile() { Close(); }

FileResult MemoFile::Create(const std::string& full_name) {
  Close();
  std::uint8_t header[kMemoHeaderSize] = {};
  PutU16(header + memo_header::kSignature, kMemoSignature);
  PutU32(header + memo_header::kFreeList, 0);
  return CreateWithContents(files_, fatal_, full_name, header, sizeof header);
}

FileResult MemoFile::Open(const std::string& full_name, platform::Access access,
                          platform::Sharing sharing) {
  Close();
  platform::FileHandle handle = platform::kNoFile;
  platform::DosError error = files_.Open(full_name, access, sharing, &handle);
  if (!error.ok()) return DosFailure(error);
  std::uint8_t header[kMemoHeaderSize];
  platform::IoResult read = files_.ReadAt(handle, 0, header, sizeof header);
  if (!read.ok()) {
    files_.Close(handle);
    return DosFailure(read.error);
  }
  if (read.bytes < sizeof header || GetU16(header) != kMemoSignature) {
    // Making the file set was cut off between creating this file and writing
    // its header: it never held a remark, so it counts as missing.
    std::uint64_t size = 0;
    const bool never_written =
        files_.Size(handle, &size).ok() && size <= sizeof header && size == read.bytes &&
        std::all_of(header, header + read.bytes, [](std::uint8_t b) { return b == 0; });
    files_.Close(handle);
    if (never_written) {
      return DosFailure({quendaro::error::kFileNotFound, quendaro::error::kFileNotFound});
    }
    return {quendaro::error::kInvalidMemoFile, {}};
  }
  // A file longer than any set of this system's can grow (a sparse file can
  // claim any length) is no memo file of it.
  std::uint64_t size = 0;
  if (files_.Size(handle, &size).ok() &&
      size > kMemoHeaderSize + kMostMemoBlocks * kMemoBlockSize) {
    files_.Close(handle);
    return {quendaro::error::kInvalidMemoFile, {}};
  }
  full_name_ = full_name;
  handle_ = handle;
  return {};
}

void MemoFile::Close() {
  owners_.reset();
  if (handle_ == platform::kNoFile) return;
  files_.Close(handle_);
  handle_ = platform::kNoFile;
}

std::uint32_t MemoFile::BlockCount() {
  std::uint64_t size = 0;
  platform::DosError error = files_.Size(handle_, &size);
  if (!error.ok()) StopOnDosError(fatal_, full_name_, error);
  if (size <= kMemoHeaderSize) return 0;
  std::uint64_t blocks = (size - kMemoHeaderSize + kMemoBlockSize - 1) / kMemoBlockSize;
  // Block numbers are 32 bits; a file beyond that holds no addressable block.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, UINT32_MAX - 2));
}

std::string MemoFile::ReadRemark(std::uint32_t first, std::size_t length) {
  std::string remark;
  ReadRemark(first, length, &remark);
  return remark;
}

void MemoFile::ReadRemark(std::uint32_t first, std::size_t length, std::string* out) {
  std::string& remark = *out;
  remark.assign(length, ' ');
  if (first == 0) return;
  const std::uint32_t blocks = BlockCount();
  std::size_t copied = 0;
  std::uint32_t n = first;
  // A chain holds the remark's length in blocks at most: the walk stops there
  // whatever the next pointers say.
  while (copied < length) {
    Block block;
    ReadBlock(n, blocks, &block);
    auto text_begin = block.bytes.begin() + kMemoNextSize;
    auto text_end = block.bytes.end();
    while (text_end != text_begin && *(text_end - 1) == 0) *--text_end = ' ';
    std::size_t count = std::min(kMemoTextSize, length - copied);
    std::copy_n(text_begin, count, remark.begin() + static_cast<std::ptrdiff_t>(copied));
    copied += count;
    if (block.next() == 0) break;
    n = block.next();
  }
}

std::uint32_t MemoFile::WriteRemark(std::string_view remark) {
  const std::size_t stored = StoredLength(remark);
  if (stored == 0) return 0;
  const std::uint32_t count = BlocksFor(stored);
  std::uint32_t free_list = ReadFreeList();
  const std::uint32_t blocks = BlockCount();
  std::uint32_t appended = blocks + 1;
  bool took_free_blocks = false;
  std::vector<std::uint32_t> chain;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (free_list != 0) {
      if (const MemoOwners* owners = Owners(); owners && owners->OwnerOf(free_list) != 0) {
        Damaged(kFreeListIntoRemark);
      }
      Block block;
      ReadBlock(free_list, blocks, &block);
      if (Holds(chain, free_list)) Damaged();  // the free list runs in a circle
      chain.push_back(free_list);
      free_list = block.next();
      took_free_blocks = true;
    } else {
      chain.push_back(appended++);
    }
  }
  // Each block points to the one written after it, whether that came from
  // the free list or from the end of the file. Appended blocks reach the disk
  // first: a block taken from the free list may point to one of them, and the
  // free list must not lead past the end of the file if the header's change
  // is lost in a crash.
  auto write = [&](bool appended_blocks) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if ((chain[i] > blocks) != appended_blocks) continue;
      Block block;
      block.set_next(i + 1 < count ? chain[i + 1] : 0);
      block.SetText(remark, stored, i);
      WriteBlock(chain[i], block);
    }
  };
  if (owners_ && !owners_->Claim(chain.front(), chain)) Damaged(kSharedBlock);
  write(true);
  if (took_free_blocks) {
    if (appended != blocks + 1) Commit();
    write(false);
    WriteFreeList(free_list);
  }
  Commit();
  return chain.front();
}

std::uint32_t MemoFile::RewriteRemark(std::uint32_t first, std::string_view remark) {
  if (first == 0) return WriteRemark(remark);
  const std::size_t stored = StoredLength(remark);
  if (stored == 0) {
    FreeChain(first);
    return 0;
  }
  const std::uint32_t count = BlocksFor(stored);
  const std::uint32_t blocks = BlockCount();
  // The old chain, as far as the new text reaches.
  std::vector<std::uint32_t> old_chain;
  std::uint32_t rest = 0;  // the old chain beyond the new text
  for (std::uint32_t n = first; n != 0;) {
    Block block;
    ReadBlock(n, blocks, &block);
    if (Holds(old_chain, n)) Damaged();
    old_chain.push_back(n);
    if (old_chain.size() == count) {
      rest = block.next();
      break;
    }
    n = block.next();
  }
  // The tail to free must not lead back into the blocks kept.
  if (Holds(old_chain, rest)) Damaged();
  const auto kept = static_cast<std::uint32_t>(old_chain.size());

  // A longer text: the new blocks go at the end of the file and reach the
  // disk before the old chain is linked to them.
  std::uint32_t first_appended = kept < count ? blocks + 1 : 0;
  if (kept < count && owners_) {
    std::vector<std::uint32_t> appended;
    for (std::uint32_t n = first_appended; n < first_appended + (count - kept); ++n) {
      appended.push_back(n);
    }
    if (!owners_->Claim(first, appended)) Damaged(kSharedBlock);
  }
  if (kept < count) {
    for (std::uint32_t i = kept; i < count; ++i) {
      Block block;
      std::uint32_t n = first_appended + (i - kept);
      block.set_next(i + 1 < count ? n + 1 : 0);
      block.SetText(remark, stored, i);
      WriteBlock(n, block);
    }
    Commit();
  }
  for (std::uint32_t i = 0; i < kept; ++i) {
    Block block;
    block.set_next(i + 1 < kept ? old_chain[i + 1] : first_appended);
    block.SetText(remark, stored, i);
    WriteBlock(old_chain[i], block);
  }
  Commit();
  // A shorter text: the chain ends on the disk before its old tail is freed.
  if (rest != 0) FreeChain(rest);
  return first;
}

std::vector<std::uint32_t> MemoFile::ChainToFree(std::uint32_t first) {
  const std::uint32_t blocks = BlockCount();
  // The whole chain first, so that a chain running in a circle, or into
  // another remark, is found before any block is touched.
  std::vector<std::uint32_t> chain;
  for (std::uint32_t n = first; n != 0;) {
    if (Holds(chain, n) || chain.size() >= blocks) Damaged();
    Block block;
    ReadBlock(n, blocks, &block);
    chain.push_back(n);
    n = block.next();
  }
  if (const MemoOwners* owners = Owners()) {
    const std::uint32_t owner = owners->OwnerOf(first);
    for (std::uint32_t n : chain) {
      if (owner == 0 || owners->OwnerOf(n) != owner) Damaged(kChainIntoRemark);
    }
  }
  return chain;
}

void MemoFile::CheckChainToFree(std::uint32_t first) {
  if (first != 0) ChainToFree(first);
}

void MemoFile::FreeChain(std::uint32_t first) {
  if (first == 0) return;
  std::uint32_t head = ReadFreeList();
  const std::vector<std::uint32_t> chain = ChainToFree(first);
  for (std::uint32_t n : chain) {
    WriteNext(n, head);
    head = n;
  }
  // The freed blocks' links reach the disk before the header names the new
  // head: should the disk keep the header but lose a link in a power cut, the
  // free list would otherwise run in a circle. Lost the other way round, the
  // freed blocks are only left unused.
  Commit();
  WriteFreeList(head);
  Commit();
  if (owners_) owners_->Release(chain);
}

std::uint32_t MemoFile::ReadFreeList() {
  std::uint8_t header[kMemoHeaderSize];
  platform::IoResult read = files_.ReadAt(handle_, 0, header, sizeof header);
  if (!read.ok()) StopOnDosError(fatal_, full_name_, read.error);
  if (read.bytes < sizeof header || GetU16(header) != kMemoSignature) Damaged();
  return GetU32(header + memo_header::kFreeList);
}

void MemoFile::WriteFreeList(std::uint32_t head) {
  std::uint8_t header[kMemoHeaderSize];
  PutU16(header + memo_header::kSignature, kMemoSignature);
  PutU32(header + memo_header::kFreeList, head);
  platform::IoResult wrote = files_.WriteAt(handle_, 0, header, sizeof header);
  if (!wrote.ok()) StopOnDosError(fatal_, full_name_, wrote.error);
}

void MemoFile::ReadBlock(std::uint32_t n, std::uint32_t blocks, Block* block) {
  if (n == 0 || n > blocks) Damaged();
  platform::IoResult read =
      files_.ReadAt(handle_, MemoBlockOffset(n), block->bytes.data(), kMemoBlockSize);
  if (!read.ok()) StopOnDosError(fatal_, full_name_, read.error);
  if (read.bytes < kMemoBlockSize) Damaged();
}

void MemoFile::WriteBlock(std::uint32_t n, const Block& block) {
  platform::IoResult wrote =
      files_.WriteAt(handle_, MemoBlockOffset(n), block.bytes.data(), kMemoBlockSize);
  if (!wrote.ok()) StopOnDosError(fatal_, full_name_, wrote.error);
}

void MemoFile::WriteNext(std::uint32_t n, std::uint32_t next) {
  std::uint8_t bytes[kMemoNextSize];
  PutU32(bytes, next);
  platform::IoResult wrote = files_.WriteAt(handle_, MemoBlockOffset(n), bytes, sizeof bytes);
  if (!wrote.ok()) StopOnDosError(fatal_, full_name_, wrote.error);
}

void MemoFile::Commit() {
  platform::DosError error = files_.Commit(handle_);
  if (!error.ok()) StopOnDosError(fatal_, full_name_, error);
}

MemoOwners* MemoFile::Owners() {
  if (!link_source_) return nullptr;
  if (owners_) return owners_.get();
  // A remark holds its first block and, when that one leads on, the next:
  // a look up reads no more than two blocks (375 characters).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> held;
  const std::uint32_t blocks = BlockCount();
  link_source_([&](std::uint32_t first) {
    Block block;
    ReadBlock(first, blocks, &block);
    held.emplace_back(first, first);
    if (block.next() != 0) held.emplace_back(block.next(), first);
  });
  auto owners = std::make_unique<MemoOwners>();
  if (!owners->Assign(std::move(held))) Damaged(kSharedBlock);
  owners_ = std::move(owners);
  return owners_.get();
}

void MemoFile::Damaged(std::string reason) {
  StopOnBadFile(fatal_, full_name_, quendaro::error::kInvalidMemoFile, std::move(reason));
}

}  // namespace storage
