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
  if (!error.ok()) StopOnDosError(fatal, full_name, error);
  return {};
}

}  // namespace storage
