#include "storage/key_file.h"

#include <algorithm>

#include "shell/error_codes.h"
#include "storage/key_in_memory.h"
#include "storage/key_rebuild.h"
#include "storage/key_tree.h"

namespace storage {

using platform::Access;
using platform::DosError;
using platform::FileHandle;
using platform::Sharing;

namespace {

// Whether the file holds every block up to the header's block count, and the
// count is one a key of this system can reach (a sparse file can be as long
// as any count says).
bool HoldsEveryBlock(const KeyHeader& header, std::uint64_t size) {
  return size >= (std::uint64_t{header.block_count()} + 1) * kKeyBlockSize &&
         header.block_count() <= kMostKeyBlocks;
}

}  // namespace

KeyFile::KeyFile(platform::FileServices& files, quendaro::FatalStop& fatal)
    : files_(files), fatal_(fatal) {}

KeyFile::~KeyFile() { Close(); }

KeyFileResult KeyFile::Open(const std::string& full_name) {
  Close();
  FileHandle handle = platform::kNoFile;
  DosError e = files_.Open(full_name, Access::kReadWrite, Sharing::kDenyWrite, &handle);
  bool shared_reader = false;
  if (!e.ok()) {
    e = files_.Open(full_name, Access::kReadOnly, Sharing::kCompatibility, &handle);
    shared_reader = true;
  }
  if (!e.ok()) return {e.code, e};
  return OpenHandle(full_name, handle, shared_reader);
}

KeyFileResult KeyFile::OpenToRead(const std::string& full_name) {
  Close();
  FileHandle handle = platform::kNoFile;
  const DosError e = files_.Open(full_name, Access::kReadOnly, Sharing::kCompatibility, &handle);
  if (!e.ok()) return {e.code, e};
  return OpenHandle(full_name, handle, true);
}

KeyFileResult KeyFile::OpenHandle(const std::string& full_name, FileHandle handle,
                                  bool shared_reader) {
  KeyBlocks blocks(files_, fatal_, full_name, handle);
  KeyBlock header_bytes{};
  const bool header_read = blocks.Read(0, header_bytes.data()) == 1;
  const KeyHeader header(header_bytes);
  std::uint64_t size = 0;
  const DosError e = files_.Size(handle, &size);
  if (!e.ok()) {
    blocks.Close();
    return {e.code, e};
  }
  // A rebuild or a create writes the header last: a file without it is one
  // that the program never finished writing, and is rebuilt like a missing one.
  if (size == 0 || (header_read && std::all_of(header_bytes.begin(), header_bytes.end(),
                                               [](std::uint8_t byte) { return byte == 0; }))) {
    blocks.Close();
    return {quendaro::error::kKeyFileMustBeRebuilt, {}};
  }
  if (!header_read || !header.FitsThisKey() || !HoldsEveryBlock(header, size)) {
    blocks.Close();
    return {quendaro::error::kInvalidKeyFile, {}};
  }
  KeyNode root;
  if (!blocks.ReadNode(header.root(), &root)) {
    blocks.Close();
    blocks.Damaged();
  }
  full_name_ = full_name;
  tree_ = std::make_unique<KeyTree>(std::move(blocks), header, root);
  shared_reader_ = shared_reader;
  return {};
}

// A copy that could only open the key for reading shares it with a copy that
// writes: the header and root it read at open go stale as days are added. A
// writer puts the nodes on the disk before the header that leads to them, so
// a header read now leads to nodes already written. A header caught unfit
// (another copy in the middle of a rebuild) leaves the view as it was.
void KeyFile::RefreshFromDisk() {
  KeyBlocks& blocks = tree_->blocks();
  KeyBlock header_bytes{};
  if (blocks.Read(0, header_bytes.data()) != 1) return;
  const KeyHeader header(header_bytes);
  std::uint64_t size = 0;
  if (!header.FitsThisKey() || !files_.Size(blocks.handle(), &size).ok() ||
      !HoldsEveryBlock(header, size)) {
    return;
  }
  KeyNode root;
  if (!blocks.ReadNode(header.root(), &root)) return;
  tree_->Refresh(header, root);
}

KeyFileResult KeyFile::Create(const std::string& full_name) {
  Close();
  FileHandle handle = platform::kNoFile;
  const DosError e = files_.Create(full_name, &handle);
  if (!e.ok()) return {e.code, e};
  KeyBlocks blocks(files_, fatal_, full_name, handle);
  // A key file half written is deleted again: the next start rebuilds it.
  blocks.set_before_stop([&] {
    blocks.Close();
    files_.Delete(full_name);
  });
  const KeyNode empty_root;
  blocks.Write(1, empty_root.bytes().data());
  WriteHeaderLast(blocks, KeyHeader::Empty());
  blocks.Close();
  return {};
}

std::optional<std::uint32_t> KeyFile::Find(std::int32_t date) {
  if (in_memory_) return FindInMemory(memory_pairs_, date);
  if (!tree_) return std::nullopt;
  if (shared_reader_) RefreshFromDisk();
  return tree_->Find(DateKeyValue(date));
}

int KeyFile::Insert(std::int32_t date, std::uint32_t slot) {
  if (!tree_) return quendaro::error::kFileNotOpen;
  const KeyValue v = DateKeyValue(date);
  if (!tree_->Insert(v, slot)) return quendaro::error::kDuplicateKey;
  // A tree damaged on disk (entries out of order, wrong links) can take an
  // entry where no look up finds it: the key file is reported then, rather
  // than a day saved that the calendar can never show.
  if (tree_->Find(v) != slot) {
    const std::string name = full_name_.empty() ? "ERROR IN ADDKEY " : full_name_;
    KeyBlocks(files_, fatal_, name, platform::kNoFile).Stop(quendaro::error::kInvalidKeyFile);
  }
  return quendaro::error::kOk;
}

void KeyFile::Delete(std::int32_t date, std::uint32_t slot) {
  if (!tree_ || !tree_->Delete(DateKeyValue(date), slot)) {
    const std::string name = full_name_.empty() ? "UNABLE TO DELETE KEY" : full_name_;
    KeyBlocks(files_, fatal_, name, platform::kNoFile).Stop(quendaro::error::kKeyFileMustBeRebuilt);
  }
}

void KeyFile::Close() {
  in_memory_ = false;
  memory_pairs_.clear();
  memory_pairs_.shrink_to_fit();
  if (!tree_) return;
  tree_->blocks().Close();
  tree_.reset();
}

bool KeyFile::IsOpen() const { return tree_ != nullptr; }

std::uint32_t KeyFile::entry_count() const {
  if (in_memory_) return static_cast<std::uint32_t>(memory_pairs_.size());
  return tree_ ? tree_->header().entry_count() : 0;
}
std::uint32_t KeyFile::first_slot() const { return tree_ ? tree_->header().first_slot() : 0; }
std::uint32_t KeyFile::last_slot() const { return tree_ ? tree_->header().last_slot() : 0; }

}  // namespace storage
