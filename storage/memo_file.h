#pragma once
// QUENDARO.MEM, the remarks of the appointment file (layout in
// storage/memo_format.h). Opened, created and closed with the data file.
//
// Every change is committed before the call returns. Damage found on the way
// (a block number out of range, a chain that loops, a block that cannot be
// read whole) and every failed DOS read or write end the program through the
// FatalStop, naming the memo file; a block past the file's end is damage too.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_services.h"
#include "shell/fatal.h"
#include "storage/file_stop.h"
#include "storage/memo_owners.h"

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
  // header is shorter than 6 bytes or its signature is wrong, or the file is
  // longer than kMostMemoBlocks blocks (left closed).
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
  // Ends the program, as FreeChain would, when the chain `first` cannot be
  // freed (it loops, leaves the file or runs into another remark); writes
  // nothing. For a change that frees the chain only after other writes.
  void CheckChainToFree(std::uint32_t first);

  // The number of whole or partial blocks in the file now.
  std::uint32_t BlockCount();

  // Hands `visit` the first block of every remark that a record links. With
  // a source, a change first learns which blocks the remarks hold (once, the
  // first time it takes a block from the free list or frees a chain), and
  // then refuses, before it writes anything (code 60): a free list that
  // leads into a remark still in use, a chain to free that runs into another
  // remark, two remarks that share a block. Without one (the default), the
  // blocks are taken as the free list and the chains say.
  using LinkSource = std::function<void(const std::function<void(std::uint32_t)>& visit)>;
  void set_link_source(LinkSource source) { link_source_ = std::move(source); }

 private:
  struct Block;

  // The blocks of the chain `first`, checked as FreeChain needs them.
  std::vector<std::uint32_t> ChainToFree(std::uint32_t first);
  std::uint32_t ReadFreeList();
  void WriteFreeList(std::uint32_t head);
  void ReadBlock(std::uint32_t n, std::uint32_t blocks, Block* block);
  void WriteBlock(std::uint32_t n, const Block& block);
  void WriteNext(std::uint32_t n, std::uint32_t next);
  void Commit();
  // What the remarks hold, learnt from the link source on first use; none
  // without a source.
  MemoOwners* Owners();
  [[noreturn]] void Damaged(std::string reason = "");

  platform::FileServices& files_;
  quendaro::FatalStop& fatal_;
  std::string full_name_;
  platform::FileHandle handle_ = platform::kNoFile;
  LinkSource link_source_;
  std::unique_ptr<MemoOwners> owners_;
};

}  // namespace storage
