/*
 * Classifies a path from a single lstat, so that nothing is opened and a link is reported as
 * itself. KindOfPath keeps a name that is absent apart from one that cannot be looked at, and
 * PathKindText gives a phrase for the kinds a caller may need to describe.
 */
#include "platform/files/path_kind.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform {

PathKind KindOfPath(const std::string& path, int* error_number) {
  if (error_number != nullptr) *error_number = 0;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    // Only ENOENT counts as missing, and it leaves the error number at 0. A path that runs through
    // a regular file gives ENOTDIR and so ends as kUnknown.
    if (errno == ENOENT) return PathKind::kMissing;
    if (error_number != nullptr) *error_number = errno;
    return PathKind::kUnknown;
  }
  if (S_ISREG(status.st_mode)) return PathKind::kRegular;
  if (S_ISLNK(status.st_mode)) return PathKind::kSymbolicLink;
  if (S_ISFIFO(status.st_mode)) return PathKind::kFifo;
  if (S_ISDIR(status.st_mode)) return PathKind::kDirectory;
  return PathKind::kOther;
}

const char* PathKindText(PathKind kind) {
  switch (kind) {
    case PathKind::kSymbolicLink:
      return "a symbolic link";
    case PathKind::kFifo:
      return "a FIFO";
    case PathKind::kDirectory:
      return "a directory";
    case PathKind::kOther:
      return "a device or socket";
    case PathKind::kMissing:
    case PathKind::kRegular:
    case PathKind::kUnknown:
      break;
  }
  return "";
}

}  // namespace platform
