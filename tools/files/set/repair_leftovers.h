#pragma once
// The new files a repair writes beside the set (QUENDARO.DAT.new,
// QUENDARO.MEM.new, QUENDARO.K01.new) before they take the set's names. A
// repair that was killed leaves them; the next program that holds the
// writer lock (repair, import, add) removes them: while they are in use the
// repair that writes them holds the lock, so none is in use then.

#include <string>
#include <vector>

#include "platform/files/file_services.h"

namespace tools {

// The suffix of a repair's new files.
inline constexpr const char* kRepairSuffix = ".new";

// Removes the regular files among them in `directory`; call only under the
// writer lock. Returns the full names of those that are no regular file (a
// directory, a link, a FIFO), left alone: a repair cannot write there.
std::vector<std::string> RemoveRepairLeftovers(platform::FileServices& files,
                                               const std::string& directory);

}  // namespace tools
