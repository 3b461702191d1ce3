/*
 * Renames one file over another, then syncs the directory that holds the new name, repeating the
 * open and the sync when a signal interrupts them.
 */
#include "platform/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos_errors.h"

namespace platform {

namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

DosError ReplaceFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return DosErrorFromErrno(errno);
  int fd;
  do {
    fd = ::open(DirectoryOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosErrorFromErrno(errno, FileOperation::kWrite);
  int result;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  // The error is taken before close, which may change errno. A failure here comes after the
  // rename, so the new file already has the name.
  const DosError error = result == 0 ? DosError{} : DosErrorFromErrno(errno, FileOperation::kWrite);
  ::close(fd);
  return error;
}

}  // namespace platform
