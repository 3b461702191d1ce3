#pragma once
// The files of a directory one at a time, as the system gives them, so that
// a directory of any size is listed without its names held: each regular
// file whose name ends in a suffix and does not start with a dot, with its
// size, modification time and inode (as ListDirectory gives them, without
// their sorting). Errors are errno numbers.

#include <functional>
#include <string>
#include <string_view>

#include "platform/files/directory_files.h"

namespace platform {

// Gives each file to `visit` until it returns false; 0 or the errno. With
// `hidden`, whether a name that starts with a dot (other than "." and
// "..") was seen, such as a temporary file a write cut short left.
int WalkDirectory(const std::string& directory, std::string_view suffix,
                  const std::function<bool(const DirectoryEntry& entry)>& visit,
                  bool* hidden = nullptr);

}  // namespace platform
