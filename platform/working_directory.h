#pragma once
// Moving the process into the directory the user named (quendaro -C DIR), so
// that the file set, the help file and every relative name are looked for there.

#include <string>

namespace platform {

// Makes `directory` the current directory. False, with the operating
// system's reason in *reason, when it is missing, not a directory or not
// open to the user.
bool EnterDirectory(const std::string& directory, std::string* reason);

}  // namespace platform
