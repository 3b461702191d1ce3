#pragma once
// A new file of the set, written whole: created (or truncated), written,
// committed and closed again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/file_services.h"
#include "shell/fatal.h"
#include "storage/file_stop.h"

namespace storage {

// Returns the DOS error when the file cannot be created; a failed write or
// commit deletes the file again and ends the program, naming the file.
FileResult CreateWithContents(platform::FileServices& files, quendaro::FatalStop& fatal,
                              const std::string& full_name, const std::uint8_t* bytes,
                              std::size_t size);

}  // namespace storage
