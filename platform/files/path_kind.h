#pragma once
// What stands at a path, looked at without following a symbolic link: the
// companion program opens only regular files as the set's files, never what
// a link points to, and never a FIFO or device (whose open or read may wait
// for ever).

#include <string>

namespace platform {

enum class PathKind { kMissing, kRegular, kSymbolicLink, kFifo, kDirectory, kOther, kUnknown };

// kUnknown when the path cannot be looked at (a directory on the way that
// cannot be searched, ...); `error_number` then holds the errno.
PathKind KindOfPath(const std::string& path, int* error_number = nullptr);

// "a symbolic link", "a FIFO", "a directory", "a device or socket"; empty for
// the other kinds.
const char* PathKindText(PathKind kind);

}  // namespace platform
