#pragma once
// A temporary file that only this process sees: room on the disk for what
// would not fit in memory (an import's items, sorted in runs). It has no
// name (or loses it at once), so nothing is left behind when the program
// ends, however it ends. It lies in $TMPDIR, or else /tmp. Errors are errno
// numbers.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Makes the file (once; again does nothing); 0 or the errno.
  int Open();
  bool open() const { return fd_ >= 0; }
  // Adds `bytes` at the end; 0 or the errno (ENOSPC when the disk is full).
  int Append(std::string_view bytes);
  std::uint64_t size() const { return size_; }
  // Reads up to `size` bytes from `offset`; fewer only at the end. The
  // count read, or -errno.
  long ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace platform
