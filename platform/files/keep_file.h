#pragma once
// Keeping a file under a second name before another takes its place: the
// companion program keeps a set's old files as *.bak when it repairs them.

#include <string>

namespace platform {

// Gives the file at `from` the name `to` as well (a file already named `to`
// is replaced in one step), then forces the directory entry to disk. Nothing
// is copied and nothing at `from` is followed: a symbolic link or FIFO is
// kept as itself. Where the file system has no hard links, a regular file is
// copied and forced to disk instead. Returns 0 or the errno.
int KeepAs(const std::string& from, const std::string& to);

}  // namespace platform
