/*
 * Keeps files in memory and plays the disk for tests, with DOS error numbers, sharing rules,
 * crashes and scripted faults. MemoryFileServices holds a file as the contents that programs read,
 * the durable bytes that survive a power loss, and the pending writes made since the two last
 * agreed. Handles share ownership of the file object, so it can outlive its name.
 * FaultInjectingFileServices wraps such a disk: a call first asks Dead whether the power is cut,
 * then Next whether the armed plan strikes, and goes on to the disk if neither does.
 */
#include "platform/file_services_fake.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Both fields carry the same number, so a test can compare with a pair such as {5, 5}.
DosError Dos(int code) { return DosError{code, code}; }

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Writing past the end fills the gap with zeros: 3 bytes at offset 3 of an empty file give a size
// of 6, the first three bytes being 0. A file that is already long enough keeps its size.
void Store(std::vector<std::uint8_t>& file, std::uint64_t offset, const std::uint8_t* bytes,
           std::size_t size) {
  if (file.size() < offset + size) file.resize(offset + size, 0);
  std::copy(bytes, bytes + size, file.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

// ---- MemoryFileServices -----------------------------------------------------

MemoryFileServices::MemoryFileServices(std::string directory) : directory_(std::move(directory)) {}

MemoryFileServices::~MemoryFileServices() = default;

// Files are compared by object, not by path, so a handle to a deleted file does not block a new
// file of the same name.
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

// Callers make all their checks first, as nothing is refused here. Numbers count up, so a handle
// lost in Kill does not come to mean a file opened later.
DosError MemoryFileServices::NewHandle(const std::string& path, std::shared_ptr<File> file,
                                       Access access, bool denies_write, FileHandle* handle) {
  *handle = next_handle_++;
  handles_[*handle] = Handle{std::move(file), path, access, denies_write};
  return {};
}

// Null means an unknown or closed handle, which the callers report as kInvalidHandle.
MemoryFileServices::Handle* MemoryFileServices::Find(FileHandle handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

// Sharing is checked from both sides: a writer is refused while some handle denies writing, and a
// handle that would deny writing is refused while a writer exists. Two writers can therefore
// coexist if both open in compatibility mode. On failure *handle is kNoFile.
DosError MemoryFileServices::Open(const std::string& path, Access access, Sharing sharing,
                                  FileHandle* handle) {
  *handle = kNoFile;
  auto it = files_.find(path);
  if (it == files_.end()) return Dos(dos::kFileNotFound);
  const std::shared_ptr<File>& file = it->second;
  if (access == Access::kReadWrite && file->read_only) return Dos(dos::kAccessDenied);
  if (access == Access::kReadWrite && DeniesWrite(file)) return SharingViolation();
  if (sharing == Sharing::kDenyWrite && HasWriter(file)) return SharingViolation();
  if (open_handles() >= max_handles_) return Dos(dos::kTooManyOpenFiles);
  return NewHandle(path, file, access, sharing == Sharing::kDenyWrite, handle);
}

// A created file is open for reading and writing and denies other writers. The read-only directory
// matters only for a new name; an existing file can still be truncated there.
DosError MemoryFileServices::Create(const std::string& path, FileHandle* handle) {
  *handle = kNoFile;
  auto it = files_.find(path);
  if (it == files_.end()) {
    if (directory_read_only_) return Dos(dos::kAccessDenied);
    if (open_handles() >= max_handles_) return Dos(dos::kTooManyOpenFiles);
    it = files_.emplace(path, std::make_shared<File>()).first;
    return NewHandle(path, it->second, Access::kReadWrite, true, handle);
  }
  std::shared_ptr<File> file = it->second;
  if (file->read_only) return Dos(dos::kAccessDenied);
  // Someone else holds the file: it is neither truncated nor opened.
  if (DeniesWrite(file) || HasWriter(file)) return SharingViolation();
  // This last check has to precede the clearing below, so that a refused create leaves the old
  // contents alone.
  if (open_handles() >= max_handles_) return Dos(dos::kTooManyOpenFiles);
  // The truncation goes to the disk at once, with the directory entry.
  file->contents.clear();
  file->durable.clear();
  file->pending.clear();
  return NewHandle(path, file, Access::kReadWrite, true, handle);
}

IoResult MemoryFileServices::ReadAt(FileHandle handle, std::uint64_t offset, void* buffer,
                                    std::size_t size) {
  Handle* open = Find(handle);
  if (open == nullptr) return {Dos(dos::kInvalidHandle), 0};
  const std::vector<std::uint8_t>& contents = open->file->contents;
  // Reading at or past the end succeeds with 0 bytes; a read that crosses the end is cut short by
  // the next line.
  if (offset >= contents.size()) return {};
  std::size_t count = std::min<std::uint64_t>(size, contents.size() - offset);
  if (count != 0) std::memcpy(buffer, contents.data() + offset, count);  // a read of 0 may pass no buffer
  return {{}, count};
}

IoResult MemoryFileServices::WriteAt(FileHandle handle, std::uint64_t offset, const void* data,
                                     std::size_t size) {
  Handle* open = Find(handle);
  if (open == nullptr) return {Dos(dos::kInvalidHandle), 0};
  if (open->access != Access::kReadWrite) return {Dos(dos::kAccessDenied), 0};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  Store(open->file->contents, offset, bytes, size);
  // The bytes are copied because the caller's buffer may be gone by the time a power loss replays
  // the write.
  open->file->pending.push_back(Write{offset, std::vector<std::uint8_t>(bytes, bytes + size)});
  return {{}, size};
}

DosError MemoryFileServices::Size(FileHandle handle, std::uint64_t* size) {
  Handle* open = Find(handle);
  if (open == nullptr) return Dos(dos::kInvalidHandle);
  *size = open->file->contents.size();
  return {};
}

DosError MemoryFileServices::Truncate(FileHandle handle, std::uint64_t size) {
  Handle* open = Find(handle);
  if (open == nullptr) return Dos(dos::kInvalidHandle);
  if (open->access != Access::kReadWrite) return Dos(dos::kAccessDenied);
  open->file->contents.resize(size);
  // For a truncation the record's offset field holds the new length, and there are no bytes.
  open->file->pending.push_back(Write{size, {}, true});
  return {};
}

// Makes the whole file durable, including what other handles wrote to it, and forgets the pending
// writes so that a later power loss cannot replay them.
DosError MemoryFileServices::Commit(FileHandle handle) {
  Handle* open = Find(handle);
  if (open == nullptr) return Dos(dos::kInvalidHandle);
  open->file->durable = open->file->contents;
  open->file->pending.clear();
  ++commits_;
  return {};
}

DosError MemoryFileServices::Close(FileHandle handle) {
  if (handles_.erase(handle) == 0) return Dos(dos::kInvalidHandle);
  return {};
}

// Neither open handles nor their sharing modes prevent a delete, but a read-only file or directory
// does.
DosError MemoryFileServices::Delete(const std::string& path) {
  auto it = files_.find(path);
  if (it == files_.end()) return Dos(dos::kFileNotFound);
  if (directory_read_only_ || it->second->read_only) return Dos(dos::kAccessDenied);
  // Handles still open keep the file's contents, as on a POSIX disk.
  files_.erase(it);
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

// Sets the starting state of a file as if it had long been on the disk: nothing is pending. An
// existing file keeps its object, so open handles see the new bytes and the read-only flag stays.
void MemoryFileServices::SetContents(const std::string& path, std::vector<std::uint8_t> bytes) {
  std::shared_ptr<File>& file = files_[path];
  if (!file) file = std::make_shared<File>();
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

// The program dies but the machine runs on: handles and their locks go, while contents and pending
// writes stay.
void MemoryFileServices::Kill() { handles_.clear(); }

void MemoryFileServices::PowerLoss() { LosePower(nullptr); }

void MemoryFileServices::PowerLoss(std::mt19937& random) { LosePower(&random); }

// Rebuilds every named file from its durable bytes. Without a random source all pending writes are
// lost; with one, each sector piece of each write survives or not by a coin toss. Creating and
// deleting names is not undone.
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
          // Cuts the write at sector borders. With 512-byte sectors a write over [50, 1486) gives
          // [50, 512), [512, 1024) and [1024, 1486), as 50 / 512 + 1 is 1 and the first border is
          // 512.
          std::uint64_t piece_end = std::min(end, (at / kSectorSize + 1) * kSectorSize);
          if ((*random)() % 2 == 0) {
            Store(found, at, write.bytes.data() + (at - write.offset), piece_end - at);
          }
          at = piece_end;
        }
      }
    }
    // What survived is now both the visible and the durable state, so a second power loss changes
    // nothing.
    file->contents = found;
    file->durable = std::move(found);
    file->pending.clear();
  }
}

// ---- FaultInjectingFileServices ---------------------------------------------

const char* FileCallName(FileCall call) {
  // The names stand in the order of the FileCall enumerators, whose values index this table and
  // calls_; a new kind needs its name at the matching place.
  static constexpr const char* kNames[kFileCallKinds] = {
      "Open", "Create", "ReadAt", "WriteAt", "Size", "Commit", "Close", "Delete", "Truncate"};
  return kNames[static_cast<int>(call)];
}

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kDiskFull:
      return "disk full";
    case Fault::kShortWrite:
      return "short write";
    case Fault::kIoError:
      return "I/O error";
    case Fault::kLostCommit:
      return "lost commit";
  }
  return "?";
}

// Disarm comes first so that the plan's nth call is counted from here. It also cancels a planned
// power cut, so a cut meant to go with a plan must be set after Arm.
void FaultInjectingFileServices::Arm(const FaultPlan& plan) {
  Disarm();
  plan_ = plan;
}

void FaultInjectingFileServices::Disarm() {
  plan_.reset();
  calls_before_cut_ = -1;
  power_cut_ = false;
  std::fill(std::begin(calls_), std::end(calls_), 0);
  faults_ = 0;
}

// Counts the call and returns the fault due for it, if there is one. With a plan armed, calls on
// other files are not even counted; without one, every path counts. For nth 2 the second matching
// call fails, and if the plan is sticky the third and later ones fail too.
std::optional<Fault> FaultInjectingFileServices::Next(FileCall call, const std::string& path) {
  if (plan_ && !EndsWith(path, plan_->path_suffix)) return std::nullopt;
  int count = ++calls_[static_cast<int>(call)];
  if (!plan_ || plan_->call != call) return std::nullopt;
  if (count == plan_->nth || (plan_->sticky && count > plan_->nth)) {
    ++faults_;
    return plan_->fault;
  }
  return std::nullopt;
}

// Uses up one call of the allowance, so it must be asked exactly once per file call. -1 means that
// no cut is planned. An allowance of 2 lets two calls pass, going to 1 and then 0; the third is
// refused, and only then does power_cut_ become true.
bool FaultInjectingFileServices::Dead() {
  if (calls_before_cut_ < 0) return false;
  if (calls_before_cut_ == 0) return power_cut_ = true;
  --calls_before_cut_;
  return false;
}

// An unknown handle gives an empty path, which matches a plan only if its suffix is empty as well.
std::string FaultInjectingFileServices::PathOf(FileHandle handle) const {
  auto it = paths_.find(handle);
  return it == paths_.end() ? std::string() : it->second;
}

DosError FaultInjectingFileServices::Open(const std::string& path, Access access, Sharing sharing,
                                          FileHandle* handle) {
  // The short circuit keeps calls after a power cut out of the counts.
  if (Dead() || Next(FileCall::kOpen, path)) {
    *handle = kNoFile;
    return Dos(dos::kGeneralFailure);
  }
  DosError error = disk_.Open(path, access, sharing, handle);
  if (error.ok()) paths_[*handle] = path;
  return error;
}

DosError FaultInjectingFileServices::Create(const std::string& path, FileHandle* handle) {
  if (Dead()) {
    *handle = kNoFile;
    return Dos(dos::kGeneralFailure);
  }
  if (std::optional<Fault> fault = Next(FileCall::kCreate, path)) {
    *handle = kNoFile;
    return Dos(*fault == Fault::kDiskFull ? dos::kDiskFull : dos::kGeneralFailure);
  }
  DosError error = disk_.Create(path, handle);
  if (error.ok()) paths_[*handle] = path;
  return error;
}

IoResult FaultInjectingFileServices::ReadAt(FileHandle handle, std::uint64_t offset, void* buffer,
                                            std::size_t size) {
  if (Dead()) return {Dos(dos::kGeneralFailure), 0};
  // Whatever fault is planned, a failing read is a read fault and leaves the buffer untouched.
  if (Next(FileCall::kReadAt, PathOf(handle))) return {Dos(dos::kReadFault), 0};
  return disk_.ReadAt(handle, offset, buffer, size);
}

IoResult FaultInjectingFileServices::WriteAt(FileHandle handle, std::uint64_t offset,
                                             const void* data, std::size_t size) {
  if (Dead()) return {Dos(dos::kGeneralFailure), 0};
  std::optional<Fault> fault = Next(FileCall::kWriteAt, PathOf(handle));
  if (fault && plan_->growing_only) {
    // A full disk still lets a program overwrite what the file holds.
    std::uint64_t file_size = 0;
    // The write ends within the file, so it needs no new space. The fault is taken back from
    // faults_, but the call stays in the count.
    if (disk_.Size(handle, &file_size).ok() && offset + size <= file_size) {
      --faults_;
      fault.reset();
    }
  }
  if (!fault) return disk_.WriteAt(handle, offset, data, size);
  switch (*fault) {
    case Fault::kDiskFull:
      return {Dos(dos::kDiskFull), 0};
    case Fault::kShortWrite: {
      std::size_t stored = 0;
      // Half the bytes, rounded down, really reach the disk: of 4 bytes 2 are stored, of 1 none.
      // The caller gets the stored count along with the disk-full error.
      if (size / 2 > 0) stored = disk_.WriteAt(handle, offset, data, size / 2).bytes;
      return {Dos(dos::kDiskFull), stored};
    }
    case Fault::kIoError:
    case Fault::kLostCommit:
      break;
  }
  return {Dos(dos::kWriteFault), 0};
}

DosError FaultInjectingFileServices::Size(FileHandle handle, std::uint64_t* size) {
  if (Dead() || Next(FileCall::kSize, PathOf(handle))) return Dos(dos::kGeneralFailure);
  return disk_.Size(handle, size);
}

DosError FaultInjectingFileServices::Truncate(FileHandle handle, std::uint64_t size) {
  if (Dead()) return Dos(dos::kGeneralFailure);
  if (Next(FileCall::kTruncate, PathOf(handle))) return Dos(dos::kGeneralFailure);
  return disk_.Truncate(handle, size);
}

DosError FaultInjectingFileServices::Commit(FileHandle handle) {
  if (Dead()) return Dos(dos::kGeneralFailure);
  // A failed commit does not reach the disk, so the writes stay visible and pending, and a later
  // good commit still makes them durable.
  if (std::optional<Fault> fault = Next(FileCall::kCommit, PathOf(handle))) {
    return Dos(*fault == Fault::kDiskFull ? dos::kDiskFull : dos::kWriteFault);
  }
  return disk_.Commit(handle);
}

DosError FaultInjectingFileServices::Close(FileHandle handle) {
  // After a power cut the handle stays open on the disk below and its path stays known, so it can
  // be closed once Disarm is called.
  if (Dead()) return Dos(dos::kGeneralFailure);
  std::optional<Fault> fault = Next(FileCall::kClose, PathOf(handle));
  // A failing close still gives the handle back, as close(2) does.
  DosError error = disk_.Close(handle);
  paths_.erase(handle);
  return fault ? Dos(dos::kGeneralFailure) : error;
}

DosError FaultInjectingFileServices::Delete(const std::string& path) {
  if (Dead() || Next(FileCall::kDelete, path)) return Dos(dos::kGeneralFailure);
  return disk_.Delete(path);
}

}  // namespace platform
