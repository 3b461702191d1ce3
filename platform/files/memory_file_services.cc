#include "platform/files/memory_file_services.h"

#include <algorithm>
#include <cstring>

#include "platform/files/dos_errors.h"

namespace platform {

namespace {

// A gap between the old end and `offset` is filled with zeros: three bytes stored at offset 3 of
// an empty file give a length of 6, the first three bytes being 0.
void Store(std::vector<std::uint8_t>& file, std::uint64_t offset, const std::uint8_t* bytes,
           std::size_t size) {
  if (file.size() < offset + size) file.resize(offset + size, 0);
  std::copy(bytes, bytes + size, file.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

MemoryFileServices::MemoryFileServices(std::string directory) : directory_(std::move(directory)) {}

MemoryFileServices::~MemoryFileServices() = default;

// Files are compared by pointer and not by path, so a handle to a deleted file does not block a
// new file created under the same name.
bool MemoryFileServices::HasWriter(const std::shared_ptr<File>& file) const {
  return std::any_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
    return entry.second.file == file && entry.second.access == Access::kReadWrite;
  });
}

bool MemoryFileServices::DeniesWrite(const std::shared_ptr<File>& file) const {
  return std::any_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
    return entry.second.file == file && entry.second.denies_write;
  });
}

DosError MemoryFileServices::NewHandle(const std::string& path, std::shared_ptr<File> file,
                                       Access access, bool denies_write, FileHandle* handle) {
  *handle = next_handle_++;
  // The handle holds its own share of the File, which is what lets the contents outlive the map
  // entry that Delete erases.
  handles_[*handle] = Handle{std::move(file), path, access, denies_write};
  return {};
}

MemoryFileServices::Handle* MemoryFileServices::Find(FileHandle handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

DosError MemoryFileServices::Open(const std::string& path, Access access, Sharing sharing,
                                  FileHandle* handle) {
  *handle = kNoFile;
  auto it = files_.find(path);
  if (it == files_.end()) return PlainDosError(dos::kFileNotFound);
  const std::shared_ptr<File>& file = it->second;
  // The order of the checks decides which error a caller sees: read-only comes before sharing, and
  // sharing before the handle limit. NewHandle runs last, so a refused open leaves `*handle` at
  // kNoFile.
  if (access == Access::kReadWrite && file->read_only) return PlainDosError(dos::kAccessDenied);
  if (access == Access::kReadWrite && DeniesWrite(file)) return SharingViolation();
  // The reverse of the check above: a deny-write open is refused while a writer is already there,
  // even if that writer denies nothing itself.
  if (sharing == Sharing::kDenyWrite && HasWriter(file)) return SharingViolation();
  if (open_handles() >= max_handles_) return PlainDosError(dos::kTooManyOpenFiles);
  return NewHandle(path, file, access, sharing == Sharing::kDenyWrite, handle);
}

DosError MemoryFileServices::Create(const std::string& path, FileHandle* handle) {
  *handle = kNoFile;
  auto it = files_.find(path);
  if (it == files_.end()) {
    if (directory_read_only_) return PlainDosError(dos::kAccessDenied);
    if (open_handles() >= max_handles_) return PlainDosError(dos::kTooManyOpenFiles);
    // The name is entered only after both refusals are ruled out, so a failed create leaves no
    // empty file behind.
    it = files_.emplace(path, std::make_shared<File>()).first;
    return NewHandle(path, it->second, Access::kReadWrite, true, handle);
  }
  std::shared_ptr<File> file = it->second;
  if (file->read_only) return PlainDosError(dos::kAccessDenied);
  // Someone else holds the file: it is neither truncated nor opened.
  if (DeniesWrite(file) || HasWriter(file)) return SharingViolation();
  if (open_handles() >= max_handles_) return PlainDosError(dos::kTooManyOpenFiles);
  // The truncation goes to the disk at once, with the directory entry.
  file->contents.clear();
  // Clearing `durable` and `pending` along with `contents` means that a power loss straight after
  // the create finds an empty file and not the old bytes.
  file->durable.clear();
  file->pending.clear();
  return NewHandle(path, file, Access::kReadWrite, true, handle);
}

IoResult MemoryFileServices::ReadAt(FileHandle handle, std::uint64_t offset, void* buffer,
                                    std::size_t size) {
  Handle* open = Find(handle);
  if (open == nullptr) return {PlainDosError(dos::kInvalidHandle), 0};
  const std::vector<std::uint8_t>& contents = open->file->contents;
  if (offset >= contents.size()) return {};
  std::size_t count = std::min<std::uint64_t>(size, contents.size() - offset);
  if (count != 0)
    std::memcpy(buffer, contents.data() + offset, count);  // a read of 0 may pass no buffer
  return {{}, count};
}

IoResult MemoryFileServices::WriteAt(FileHandle handle, std::uint64_t offset, const void* data,
                                     std::size_t size) {
  Handle* open = Find(handle);
  if (open == nullptr) return {PlainDosError(dos::kInvalidHandle), 0};
  if (open->access != Access::kReadWrite) return {PlainDosError(dos::kAccessDenied), 0};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  Store(open->file->contents, offset, bytes, size);
  // The queue needs its own copy of the bytes, because the caller may reuse its buffer long before
  // a power loss replays the write.
  open->file->pending.push_back(Write{offset, std::vector<std::uint8_t>(bytes, bytes + size)});
  return {{}, size};
}

DosError MemoryFileServices::Size(FileHandle handle, std::uint64_t* size) {
  Handle* open = Find(handle);
  if (open == nullptr) return PlainDosError(dos::kInvalidHandle);
  *size = open->file->contents.size();
  return {};
}

DosError MemoryFileServices::Truncate(FileHandle handle, std::uint64_t size) {
  Handle* open = Find(handle);
  if (open == nullptr) return PlainDosError(dos::kInvalidHandle);
  if (open->access != Access::kReadWrite) return PlainDosError(dos::kAccessDenied);
  // A size beyond the present end lengthens the file with zeros. The queued entry carries the new
  // size in `offset` and has no bytes.
  open->file->contents.resize(size);
  open->file->pending.push_back(Write{size, {}, true});
  return {};
}

DosError MemoryFileServices::Commit(FileHandle handle) {
  Handle* open = Find(handle);
  if (open == nullptr) return PlainDosError(dos::kInvalidHandle);
  // This commits the whole file, including what was written through other handles to it, since
  // they share one File.
  open->file->durable = open->file->contents;
  open->file->pending.clear();
  ++commits_;
  return {};
}

DosError MemoryFileServices::Close(FileHandle handle) {
  if (handles_.erase(handle) == 0) return PlainDosError(dos::kInvalidHandle);
  return {};
}

DosError MemoryFileServices::Delete(const std::string& path) {
  auto it = files_.find(path);
  if (it == files_.end()) return PlainDosError(dos::kFileNotFound);
  if (directory_read_only_ || it->second->read_only) return PlainDosError(dos::kAccessDenied);
  // Handles still open keep the file's contents, as on a POSIX disk.
  files_.erase(it);
  return {};
}

WriteHolder MemoryFileServices::WriterOf(const std::string& path) {
  auto it = files_.find(path);
  if (it == files_.end()) return {};
  const bool held = std::any_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
    return entry.second.file == it->second && entry.second.denies_write &&
           entry.second.access == Access::kReadWrite;
  });
  return {held, 0, ""};
}

DosError MemoryFileServices::Rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return PlainDosError(dos::kFileNotFound);
  if (directory_read_only_) return PlainDosError(dos::kAccessDenied);
  std::shared_ptr<File> file = it->second;
  files_.erase(it);
  files_[to] = std::move(file);
  return {};
}

bool MemoryFileServices::Exists(const std::string& path) { return files_.count(path) != 0; }

std::string MemoryFileServices::FullPath(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return directory_ + "/" + name;
}

std::vector<std::uint8_t> MemoryFileServices::Contents(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? std::vector<std::uint8_t>{} : it->second->contents;
}

std::vector<std::uint8_t> MemoryFileServices::DurableContents(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? std::vector<std::uint8_t>{} : it->second->durable;
}

void MemoryFileServices::SetContents(const std::string& path, std::vector<std::uint8_t> bytes) {
  // For a new path the map yields a null pointer, filled in below. An existing File is reused, so
  // open handles see the new bytes and the read-only mark stays.
  std::shared_ptr<File>& file = files_[path];
  if (!file) file = std::make_shared<File>();
  // The copy has to come before the move on the next line, which empties `bytes`.
  file->durable = bytes;
  file->contents = std::move(bytes);
  file->pending.clear();
}

std::map<std::string, std::vector<std::uint8_t>> MemoryFileServices::Snapshot() const {
  std::map<std::string, std::vector<std::uint8_t>> snapshot;
  for (const auto& [path, file] : files_) snapshot[path] = file->contents;
  return snapshot;
}

void MemoryFileServices::SetReadOnly(const std::string& path, bool read_only) {
  auto it = files_.find(path);
  if (it != files_.end()) it->second->read_only = read_only;
}

void MemoryFileServices::Kill() { handles_.clear(); }

void MemoryFileServices::PowerLoss() { LosePower(nullptr); }

void MemoryFileServices::PowerLoss(std::mt19937& random) { LosePower(&random); }

// With a null `random` the files simply fall back to `durable`. Otherwise the queue is replayed
// over it in the order written, so where two surviving writes overlap, the later one wins.
void MemoryFileServices::LosePower(std::mt19937* random) {
  handles_.clear();
  for (auto& [path, file] : files_) {
    std::vector<std::uint8_t> found = file->durable;
    if (random != nullptr) {
      // The disk wrote back whole sectors, in any order: any subset of them.
      for (const Write& write : file->pending) {
        if (write.truncate) {
          // The file's new length reached the disk or not.
          if ((*random)() % 2 == 0) found.resize(write.offset);
          continue;
        }
        std::uint64_t at = write.offset;
        const std::uint64_t end = write.offset + write.bytes.size();
        while (at < end) {
          // Pieces end at sector boundaries of the file, not of the write. A write of 1436 bytes
          // at offset 50 is split at 512 and 1024 and ends at 1486, giving three pieces that
          // survive or vanish separately.
          std::uint64_t piece_end = std::min(end, (at / kSectorSize + 1) * kSectorSize);
          if ((*random)() % 2 == 0) {
            // If an earlier piece was lost and this one lies beyond the end of `found`, Store
            // fills the hole with zeros.
            Store(found, at, write.bytes.data() + (at - write.offset), piece_end - at);
          }
          at = piece_end;
        }
      }
    }
    file->contents = found;
    // What was found is now both the visible and the committed state, so a second power loss with
    // no writes between changes nothing.
    file->durable = std::move(found);
    file->pending.clear();
  }
}

}  // namespace platform
