/*
 * Turns block numbers into byte offsets on the open key file and sends a failed read, write or
 * commit to a fatal report, so callers get no error codes back. Both kinds of report run the
 * before_stop_ hook first, since they do not return.
 */
#include "storage/key_blocks.h"

#include "shell/error_codes.h"
#include "storage/file_stop.h"

namespace storage {

std::size_t KeyBlocks::Read(std::uint32_t n, std::uint8_t* blocks, std::size_t count) {
  const platform::IoResult r = files_.ReadAt(handle_, std::uint64_t{n} * kKeyBlockSize, blocks,
                                             count * kKeyBlockSize);
  if (!r.ok()) DosFailure(r.error);
  // The division drops a block cut short by the end of the file.
  return r.bytes / kKeyBlockSize;
}

bool KeyBlocks::ReadNode(std::uint32_t n, KeyNode* node) {
  // The count is looked at only after a whole block came; on false the node's content is not to be
  // used.
  return Read(n, node->bytes().data()) == 1 &&
         node->count() <= static_cast<int>(kKeyEntriesPerNode);
}

void KeyBlocks::Write(std::uint32_t n, const std::uint8_t* blocks, std::size_t count) {
  const platform::IoResult r = files_.WriteAt(handle_, std::uint64_t{n} * kKeyBlockSize, blocks,
                                              count * kKeyBlockSize);
  if (!r.ok()) DosFailure(r.error);
}

void KeyBlocks::Commit() {
  const platform::DosError e = files_.Commit(handle_);
  if (!e.ok()) DosFailure(e);
}

void KeyBlocks::Close() {
  if (handle_ == platform::kNoFile) return;
  (void)files_.Close(handle_);
  handle_ = platform::kNoFile;
}

void KeyBlocks::Damaged() { Stop(quendaro::error::kInvalidKeyFile); }

void KeyBlocks::Stop(int code) {
  if (before_stop_) before_stop_();
  StopOnBadFile(fatal_, full_name_, code);
}

void KeyBlocks::DosFailure(const platform::DosError& error, const std::string& name) {
  if (before_stop_) before_stop_();
  StopOnDosError(fatal_, name.empty() ? full_name_ : name, error);
}

}  // namespace storage
