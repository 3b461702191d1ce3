#include "tools/files/set/file_set_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/dos_errors.h"

namespace tools {

platform::IoResult ImageSource::Read(std::uint64_t offset, void* buffer, std::size_t size) {
  if (offset >= image_.bytes.size()) return {};
  const std::size_t take =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, image_.bytes.size() - offset));
  std::memcpy(buffer, image_.bytes.data() + offset, take);
  return {{}, take};
}

platform::IoResult ReadAheadSource::Read(std::uint64_t offset, void* buffer, std::size_t size) {
  if (size >= kWindow) return from_.Read(offset, buffer, size);
  const bool inside = offset >= start_ && offset - start_ + size <= window_.size();
  if (!inside) {
    window_.resize(kWindow);
    const platform::IoResult got = from_.Read(offset, window_.data(), kWindow);
    if (!got.ok()) {
      window_.clear();
      return from_.Read(offset, buffer, size);
    }
    window_.resize(got.bytes);
    start_ = offset;
  }
  // What the window holds of the range (less only at the end of the file).
  const std::uint64_t at = offset - start_;
  const std::size_t take =
      at >= window_.size() ? 0 : std::min<std::size_t>(size, window_.size() - at);
  if (take > 0) std::memcpy(buffer, window_.data() + at, take);
  return {{}, take};
}

OpenedSource::~OpenedSource() {
  if (handle_ != platform::kNoFile) (void)files_.Close(handle_);
}

platform::DosError OpenedSource::Open(const std::string& path) {
  int error_number = 0;
  kind_ = platform::KindOfPath(path, &error_number);
  if (kind_ == platform::PathKind::kUnknown) {
    return platform::DosErrorFromErrno(error_number);
  }
  // A name the system does not know (the in-memory disk of the tests) is
  // looked up by the file services alone.
  if (kind_ != platform::PathKind::kRegular && kind_ != platform::PathKind::kMissing) return {};
  platform::DosError error =
      files_.Open(path, platform::Access::kReadOnly, platform::Sharing::kCompatibility, &handle_);
  if (error.code == platform::dos::kFileNotFound) {
    kind_ = platform::PathKind::kMissing;
    return {};
  }
  if (!error.ok()) return error;
  // The file services found a file the system does not know by that name:
  // one of the in-memory disk's.
  kind_ = platform::PathKind::kRegular;
  error = files_.Size(handle_, &size_);
  if (!error.ok()) {
    (void)files_.Close(handle_);
    handle_ = platform::kNoFile;
  }
  return error;
}

platform::IoResult OpenedSource::Read(std::uint64_t offset, void* buffer, std::size_t size) {
  if (handle_ == platform::kNoFile || offset >= size_) return {};
  // A file that grows while it is read is read as far as it went at the open.
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
  return files_.ReadAt(handle_, offset, buffer, size);
}

platform::DosError OpenedSet::Open(platform::FileServices& files, const std::string& directory,
                                   std::string* failed, const std::string& suffix) {
  // A directory that is not there is said as such, not as three missing files.
  if (!directory.empty()) {
    const std::string full = files.FullPath(directory);
    int error_number = 0;
    const platform::PathKind kind = platform::KindOfPath(full, &error_number);
    if (kind == platform::PathKind::kMissing || kind == platform::PathKind::kRegular) {
      *failed = full;
      return platform::DosErrorFromErrno(kind == platform::PathKind::kMissing ? ENOENT : ENOTDIR);
    }
  }
  struct Part {
    const char* name;
    OpenedSource* source;
  };
  for (const Part& part :
       {Part{kDataName, &data_}, Part{kMemoName, &memo_}, Part{kKeyName, &key_}}) {
    const std::string path = PathIn(files, directory, part.name + suffix);
    const platform::DosError error = part.source->Open(path);
    if (!error.ok()) {
      *failed = path;
      return error;
    }
  }
  return {};
}

}  // namespace tools
