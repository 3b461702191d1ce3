#include "platform/files/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files/directory_files.h"
#include "platform/files/dos_errors.h"
#include "platform/write_all.h"

namespace platform {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int SyncDirectoryOf(const std::string& path) { return SyncDirectory(DirectoryOf(path)); }

int PublishNewFile(const std::string& path, std::string_view content) {
  const std::string temporary = path + ".new." + std::to_string(::getpid());
  int fd;
  do {
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int error = WriteAll(fd, content) ? 0 : errno;
  // Before the link: the name must not reach the disk ahead of its contents.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  if (error == 0 && ::link(temporary.c_str(), path.c_str()) != 0) error = errno;
  ::unlink(temporary.c_str());
  if (error != 0) return error;
  return SyncDirectoryOf(path);
}

DosError ReplaceFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return DosErrorFromErrno(errno);
  // A failure from here on is reported although `to` already names the new file.
  const int error = SyncDirectoryOf(to);
  return error == 0 ? DosError{} : DosErrorFromErrno(error, FileOperation::kWrite);
}

}  // namespace platform
