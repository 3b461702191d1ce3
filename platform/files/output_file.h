#pragma once
// Where the companion program's results go: standard output, or a file
// named on the command line, written front to back without a seek, so that
// pipes, FIFOs, terminals and /dev/stdout take them as well as files.
//
// A regular file (or a name that does not exist yet) is written under a
// temporary name beside it and takes its name only when Finish succeeds,
// forced to disk with its directory entry: a reader never sees half an
// export, and a failed run leaves the old file as it was. Anything else
// (a FIFO, a device, a symbolic link such as /dev/stdout) is opened and
// written in place. Errors are errno numbers (strerror gives their text).

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // a file not finished is removed again (its temporary name)
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Standard output, as it is.
  void UseStandardOutput();
  // Opens `path` as said above; 0 or the errno.
  int Open(const std::string& path);
  // 0 or the errno; EPIPE when the reader has gone.
  int Write(std::string_view bytes);
  // Whether the output goes under a temporary name, unseen until Finish,
  // and so can be begun again.
  bool Replaces() const { return !temporary_.empty(); }
  // Drops what was written under the temporary name, to write it anew. 0 or
  // the errno (EINVAL for an output written in place).
  int Restart();
  // Ends the output: a file written under a temporary name is committed and
  // renamed into place. 0 or the errno.
  int Finish();

 private:
  int fd_ = -1;
  bool own_fd_ = false;
  std::string temporary_;  // the temporary name while a file is written, else empty
  std::string path_;
  // Bytes written under the temporary name, and where the part not yet
  // sent towards the disk begins.
  static constexpr std::uint64_t kWriteBehind = std::uint64_t{8} << 20;
  std::uint64_t written_ = 0;
  std::uint64_t started_ = 0;
};

}  // namespace platform
