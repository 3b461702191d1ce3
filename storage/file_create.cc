#include "storage/file_create.h"

namespace storage {

FileResult CreateWithContents(platform::FileServices& files, quendaro::FatalStop& fatal,
                              const std::string& full_name, const std::uint8_t* bytes,
                              std::size_t size) {
  platform::FileHandle handle = platform::kNoFile;
  platform::DosError error = files.Create(full_name, &handle);
  if (!error.ok()) return DosFailure(error);
  platform::IoResult wrote = files.WriteAt(handle, 0, bytes, size);
  error = wrote.ok() ? files.Commit(handle) : wrote.error;
  files.Close(handle);
  if (!error.ok()) {
    // A file half written is no file of the set: without it the next start
    // makes it again (the data or the memo file) or rebuilds it (the key).
    files.Delete(full_name);
    StopOnDosError(fatal, full_name, error);
  }
  return {};
}

}  // namespace storage
