#pragma once
// QUENDARO.MEM, the remarks of the appointment file (layout in
// storage/memo_format.h). Opened, created and closed with the data file.
//
// Every change is committed before the call returns. Damage found on the way
// (a block number out of range, a chain that loops, a block that cannot be
// read whole) and every failed DOS read or write end the program through the
// FatalStop, naming the memo file; a block past the file's end is damage too.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_services.h"
#include "shell/fatal.h"
#include "storage/file_stop.h"

namespace storage {

class MemoFile {
 public:
  MemoFile(platform::FileServices& files, quendaro::FatalStop& fatal);
  ~MemoFile();
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  // Creates (or truncates) `full_name` as an empty memo file: the 6-byte
  // header alone, committed and closed again. Returns the DOS error when the
  // file cannot be created; a failed write ends the program.
  FileResult Create(const std::string& full_name);

  // Opens an existing memo file with the data file's access and sharing.
  // Codes: the DOS error when it cannot be opened (2: missing); 60 when the
  // header is shorter than 6 bytes or its signature is wrong (left closed).
  FileResult Open(const std::string& full_name, platform::Access access,
                  platform::Sharing sharing);
  void Close();
  bool IsOpen() const { return handle_ != platform::kNoFile; }
  const std::string& full_name() const { return full_name_; }

  // The remark of `length` characters whose chain starts at `first` (0: an
  // empty remark, all spaces).
  std::string ReadRemark(std::uint32_t first, std::size_t length);
  // The same into `remark`, whose storage is kept: a caller that reads one
  // remark after another allocates nothing once it holds `length` characters.
  void ReadRemark(std::uint32_t first, std::size_t length, std::string* remark);

  // Stores `remark` as a new chain, taking blocks from the free list before
  // growing the file; returns its first block, 0 when it is blank (nothing
  // is written then).
  std::uint32_t WriteRemark(std::string_view remark);

  // Brings the chain `first` in line with `remark`, which must not be blank:
  // the old blocks are overwritten in order, a longer text appends blocks at
  // the end of the file (never from the free list) linked from the old last
  // block, a shorter one ends the chain early and frees the rest. Returns
  // the chain's first block (a new chain when `first` is 0).
  std::uint32_t RewriteRemark(std::uint32_t first, std::string_view remark);

  // Puts every block of the chain `first` on the free list; their text stays.
  void FreeChain(std::uint32_t first);

  // The number of whole or partial blocks in the file now.
  std::uint32_t BlockCount();

 private:
  struct Block;

  std::uint32_t ReadFreeList();
  void WriteFreeList(std::uint32_t head);
  void ReadBlock(std::uint32_t n, std::uint32_t blocks, Block* block);
  void WriteBlock(std::uint32_t n, const Block& block);
  void WriteNext(std::uint32_t n, std::uint32_t next);
  void Commit();
  [[noreturn]] void Damaged();

  platform::FileServices& files_;
  quendaro::FatalStop& fatal_;
  std::string full_name_;
  platform::FileHandle handle_ = platform::kNoFile;
};

}  // namespace storage
