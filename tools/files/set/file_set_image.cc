#include "tools/files/set/file_set_image.h"

#include "platform/files/dos_errors.h"

namespace tools {

std::string PathIn(platform::FileServices& files, const std::string& directory,
                   const std::string& name) {
  return files.FullPath(directory.empty() ? name : directory + "/" + name);
}

platform::DosError ReadWholeFile(platform::FileServices& files, const std::string& path,
                                 FileImage* image) {
  *image = {};
  platform::FileHandle handle = platform::kNoFile;
  platform::DosError error =
      files.Open(path, platform::Access::kReadOnly, platform::Sharing::kCompatibility, &handle);
  if (error.code == platform::dos::kFileNotFound) return {};
  if (!error.ok()) return error;
  std::uint64_t size = 0;
  error = files.Size(handle, &size);
  if (error.ok() && size > kLargestImage) {
    error = {platform::dos::kInsufficientMemory, platform::dos::kInsufficientMemory};
  }
  if (error.ok()) {
    image->bytes.resize(static_cast<std::size_t>(size));
    const platform::IoResult read =
        files.ReadAt(handle, 0, image->bytes.data(), image->bytes.size());
    error = read.error;
    // A file that shrank while it was read is read as far as it goes.
    if (error.ok()) image->bytes.resize(read.bytes);
  }
  const platform::DosError closed = files.Close(handle);
  if (error.ok()) error = closed;
  image->present = error.ok();
  return error;
}

platform::DosError WriteWholeFile(platform::FileServices& files, const std::string& path,
                                  const Bytes& bytes) {
  platform::FileHandle handle = platform::kNoFile;
  platform::DosError error = files.Create(path, &handle);
  if (!error.ok()) return error;
  if (!bytes.empty()) error = files.WriteAt(handle, 0, bytes.data(), bytes.size()).error;
  if (error.ok()) error = files.Commit(handle);
  const platform::DosError closed = files.Close(handle);
  return error.ok() ? closed : error;
}

platform::DosError ReadFileSet(platform::FileServices& files, const std::string& directory,
                               FileSetImage* image, std::string* failed) {
  struct Part {
    const char* name;
    FileImage* image;
  };
  for (const Part& part : {Part{kDataName, &image->data}, Part{kMemoName, &image->memo},
                           Part{kKeyName, &image->key}}) {
    const std::string path = PathIn(files, directory, part.name);
    const platform::DosError error = ReadWholeFile(files, path, part.image);
    if (!error.ok()) {
      *failed = path;
      return error;
    }
  }
  return {};
}

}  // namespace tools
