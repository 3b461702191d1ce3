#include "platform/files/output_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file_replace.h"
#include "platform/files/path_kind.h"

namespace platform {

OutputFile::~OutputFile() {
  if (own_fd_ && fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::UseStandardOutput() {
  fd_ = STDOUT_FILENO;
  own_fd_ = false;
}

int OutputFile::Open(const std::string& path) {
  path_ = path;
  const PathKind kind = KindOfPath(path);
  if (kind == PathKind::kDirectory) return EISDIR;
  if (kind == PathKind::kRegular || kind == PathKind::kMissing) {
    std::string pattern = path + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    // The new file gets the permissions a plain create would give it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat old {};
    // mkostemp creates the file with mode 0600, hence the explicit mode: an old file's 0640 is
    // kept, and a new file under umask 022 gets 0666 & ~022 = 0644.
    const mode_t mode = kind == PathKind::kRegular && ::stat(path.c_str(), &old) == 0
                            ? (old.st_mode & 07777)
                            : (0666 & ~mask);
    (void)::fchmod(fd, mode);
    fd_ = fd;
    own_fd_ = true;
    temporary_ = pattern;
    return 0;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  // A link that leads to a regular file (/dev/stdout into a file): its old
  // contents go, as with any output file.
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && !(::fcntl(fd, F_GETFL) & O_APPEND)) {
    if (::ftruncate(fd, 0) != 0 && errno != EINVAL) {
      const int error = errno;
      ::close(fd);
      return error;
    }
  }
  fd_ = fd;
  own_fd_ = true;
  return 0;
}

int OutputFile::Write(std::string_view bytes) {
  // A file that will be forced to disk before it takes its name has its
  // pages sent on their way as it grows, so that little is left to wait
  // for at the end; the end's fsync still makes it durable.
  if (!temporary_.empty()) {
    written_ += bytes.size();
    if (written_ - started_ >= kWriteBehind) {
      (void)::sync_file_range(fd_, static_cast<off_t>(started_),
                              static_cast<off_t>(written_ - bytes.size() - started_),
                              SYNC_FILE_RANGE_WRITE);
      started_ = written_ - bytes.size();
    }
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int OutputFile::Restart() {
  if (temporary_.empty()) return EINVAL;
  if (::ftruncate(fd_, 0) != 0) return errno;
  if (::lseek(fd_, 0, SEEK_SET) < 0) return errno;
  written_ = started_ = 0;
  return 0;
}

int OutputFile::Finish() {
  if (temporary_.empty()) return 0;
  // The contents must be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return errno;
  }
  // After EINTR Linux has already released the descriptor, so it counts as closed. Setting fd_ to
  // -1 keeps the destructor from closing a number that may be in use again.
  if (::close(fd_) != 0 && errno != EINTR) {
    fd_ = -1;
    return errno;
  }
  fd_ = -1;
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return errno;
  temporary_.clear();
  return SyncDirectoryOf(path_);
}

}  // namespace platform
