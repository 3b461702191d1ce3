#pragma once
// Putting a finished file in the place of another: the companion program
// writes a mended file set beside the old one and then moves it into place.

#include <string>
#include <string_view>

#include "platform/files/file_services.h"

namespace platform {

// Renames `from` to `to` in one step (a file already named `to` is replaced,
// never left half-written), then forces the directory entry to disk, so that
// after a power loss either the old or the new file carries the name.
DosError ReplaceFile(const std::string& from, const std::string& to);

// The directory part of `path`: "/x" of "/x/y", "/" of "/y", "." of "y".
std::string DirectoryOf(const std::string& path);

// Forces the directory entry of `path` (its directory) to disk; 0 or the errno.
int SyncDirectoryOf(const std::string& path);

// Gives `path` the contents `content` only when no file of that name exists:
// the contents go to a temporary name beside it and are forced to disk, then
// take the name in one step that fails when the name is taken (link), and
// the directory entry is forced to disk. Returns 0, or the errno of the
// failure (EEXIST when another file holds the name: it is left as it is).
int PublishNewFile(const std::string& path, std::string_view content);

}  // namespace platform
