#pragma once
// A regular file read front to back a piece at a time, so that a file of
// any size is never held whole: never opened through a symbolic link, and
// never waited on when it is a FIFO. Errors are errno numbers.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // 0 or the errno: ENOENT when there is no such file, ELOOP for a link,
  // EISDIR or EINVAL for anything but a regular file.
  int Open(const std::string& path);
  std::uint64_t size() const { return size_; }
  // Up to `n` next bytes into `buffer`: how many (0 at the end), or -1 with
  // the errno in *error.
  long Read(char* buffer, std::size_t n, int* error);

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace platform
