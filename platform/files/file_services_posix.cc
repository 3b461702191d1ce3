#include "platform/files/file_services_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/files/dos_errors.h"
#include "platform/files/file_replace.h"

namespace platform {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// DOS tells a missing file (2) from a missing directory on the way (3).
DosError OpenFailure(int error_number, const std::string& path) {
  if (error_number == ENOENT && !IsDirectory(DirectoryOf(path))) {
    return {dos::kPathNotFound, dos::kPathNotFound, error_number};
  }
  return DosErrorFromErrno(error_number);
}

// Calls `call` again while a signal interrupts it; its result otherwise.
template <typename Call>
auto Retrying(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  return Retrying([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
}

// What stands under a name that is no regular file: a symbolic link, or a
// FIFO, a device, a socket or a directory.
DosError NotAFile(const struct stat& status) {
  return S_ISLNK(status.st_mode) ? SymbolicLinkRefused() : NotRegularFileRefused();
}

// Refuses, without opening it, a name that holds something other than a
// regular file: opening a device or a FIFO can itself wait or act. A name that
// holds nothing is left to the open, which reports it as DOS does.
DosError RefuseNameOtherThanFile(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return NotAFile(status);
  return {};
}

// Opens `path` itself, never what a link there points to, and without
// waiting (a FIFO or a device put there after the look above); then makes
// sure from the open descriptor that it is a regular file before anything is
// read or written. Returns the descriptor, or -1 and the DOS error.
int OpenFile(const std::string& path, int flags, DosError* error) {
  int fd = OpenRetrying(path, flags | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) {
    *error = errno == ELOOP ? SymbolicLinkRefused() : OpenFailure(errno, path);
    return -1;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    *error = DosErrorFromErrno(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = NotAFile(status);
    ::close(fd);
    return -1;
  }
  // Reads and writes of a regular file never wait anyway; the flag goes so
  // that nothing depends on it.
  const int status_flags = ::fcntl(fd, F_GETFL);
  if (status_flags >= 0) (void)::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
  *error = {};
  return fd;
}

// Takes the sharing lock without waiting: another copy of the program that
// holds the file is never waited for, it is a sharing violation at once.
DosError Lock(int fd, int operation) {
  if (Retrying([&] { return ::flock(fd, operation | LOCK_NB); }) == 0) return {};
  if (errno == EWOULDBLOCK) return SharingViolation();
  return DosErrorFromErrno(errno);
}

// The writer's mark beside its flock: an open-file-description write lock
// over the whole file, which others can test for (F_OFD_GETLK) without
// taking any lock themselves. Best effort: flock alone still excludes.
void MarkWriter(int fd) {
  struct flock mark {};
  mark.l_type = F_WRLCK;
  mark.l_whence = SEEK_SET;
  (void)::fcntl(fd, F_OFD_SETLK, &mark);
}

// The process that holds the exclusive flock of the file `status` names, by
// /proc/locks (0 when it does not tell).
int FlockHolder(const struct stat& status) {
  std::ifstream locks("/proc/locks");
  char device[64];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(status.st_dev), minor(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, file;
    int pid = 0;
    if (!(fields >> number >> kind >> advisory >> mode >> pid >> file)) continue;
    if (kind == "FLOCK" && mode == "WRITE" && file == device && pid > 0) return pid;
  }
  return 0;
}

std::string CommandName(int pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

DosError SyncDirectory(const std::string& path) {
  const int error = SyncDirectoryOf(path);
  return error == 0 ? DosError{} : DosErrorFromErrno(error, FileOperation::kWrite);
}

}  // namespace

PosixFileServices::~PosixFileServices() {
  for (const auto& [fd, access] : handles_) ::close(fd);
}

DosError PosixFileServices::Open(const std::string& path, Access access, Sharing sharing,
                                 FileHandle* handle) {
  *handle = kNoFile;
  const bool writing = access == Access::kReadWrite;
  DosError error = RefuseNameOtherThanFile(path);
  if (!error.ok()) return error;
  int fd = OpenFile(path, writing ? O_RDWR : O_RDONLY, &error);
  if (fd < 0) return error;
  // Deny-write excludes every other writer and every other deny-write open;
  // a writer without sharing rules still stands aside for a deny-write holder.
  int lock =
      sharing == Sharing::kDenyWrite ? (writing ? LOCK_EX : LOCK_SH) : (writing ? LOCK_SH : 0);
  if (lock != 0) {
    error = Lock(fd, lock);
    if (!error.ok()) {
      ::close(fd);
      return error;
    }
  }
  if (lock == LOCK_EX) MarkWriter(fd);
  handles_[fd] = access;
  *handle = fd;
  return {};
}

DosError PosixFileServices::Create(const std::string& path, FileHandle* handle) {
  *handle = kNoFile;
  DosError error = RefuseNameOtherThanFile(path);
  if (!error.ok()) return error;
  // O_EXCL makes a new file and never follows a link; a name already taken is
  // opened as an existing file, with the same checks as Open.
  bool created = true;
  int fd = OpenFile(path, O_RDWR | O_CREAT | O_EXCL, &error);
  if (fd < 0 && error == DosError{dos::kFileExists, dos::kFileExists}) {
    created = false;
    fd = OpenFile(path, O_RDWR, &error);
  }
  if (fd < 0) return error;
  // The lock first: a file that another program holds is left as it is.
  error = Lock(fd, LOCK_EX);
  if (error.ok() && !created) {
    if (Retrying([&] { return ::ftruncate(fd, 0); }) != 0) {
      error = DosErrorFromErrno(errno, FileOperation::kWrite);
    }
  }
  if (error.ok() && created) error = SyncDirectory(path);
  if (!error.ok()) {
    ::close(fd);
    return error;
  }
  MarkWriter(fd);
  handles_[fd] = Access::kReadWrite;
  *handle = fd;
  return {};
}

DosError PosixFileServices::CreateNew(const std::string& path, FileHandle* handle) {
  *handle = kNoFile;
  DosError error = RefuseNameOtherThanFile(path);
  if (!error.ok()) return error;
  const int fd = OpenFile(path, O_RDWR | O_CREAT | O_EXCL, &error);
  if (fd < 0) return error;
  error = Lock(fd, LOCK_EX);
  if (error.ok()) error = SyncDirectory(path);
  if (!error.ok()) {
    ::close(fd);
    return error;
  }
  MarkWriter(fd);
  handles_[fd] = Access::kReadWrite;
  *handle = fd;
  return {};
}

IoResult PosixFileServices::ReadAt(FileHandle handle, std::uint64_t offset, void* buffer,
                                   std::size_t size) {
  if (handles_.count(handle) == 0) return {{dos::kInvalidHandle, dos::kInvalidHandle}, 0};
  if (offset > static_cast<std::uint64_t>(INT64_MAX) - size) return {};
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(handle, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {DosErrorFromErrno(errno, FileOperation::kRead), done};
    if (got == 0) break;  // end of file
    done += static_cast<std::size_t>(got);
  }
  return {{}, done};
}

IoResult PosixFileServices::WriteAt(FileHandle handle, std::uint64_t offset, const void* data,
                                    std::size_t size) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return {{dos::kInvalidHandle, dos::kInvalidHandle}, 0};
  if (it->second != Access::kReadWrite) return {{dos::kAccessDenied, dos::kAccessDenied}, 0};
  if (offset > static_cast<std::uint64_t>(INT64_MAX) - size) {
    return {{dos::kDiskFull, dos::kDiskFull}, 0};
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t put = ::pwrite(handle, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return {DosErrorFromErrno(errno, FileOperation::kWrite), done};
    // A write that stores nothing is a full disk, as DOS reports it.
    if (put == 0) return {{dos::kDiskFull, dos::kDiskFull}, done};
    done += static_cast<std::size_t>(put);
  }
  return {{}, done};
}

DosError PosixFileServices::Size(FileHandle handle, std::uint64_t* size) {
  *size = 0;
  if (handles_.count(handle) == 0) return {dos::kInvalidHandle, dos::kInvalidHandle};
  struct stat status {};
  if (::fstat(handle, &status) != 0) return DosErrorFromErrno(errno);
  *size = static_cast<std::uint64_t>(status.st_size);
  return {};
}

DosError PosixFileServices::Truncate(FileHandle handle, std::uint64_t size) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return {dos::kInvalidHandle, dos::kInvalidHandle};
  if (it->second != Access::kReadWrite) return {dos::kAccessDenied, dos::kAccessDenied};
  if (size > static_cast<std::uint64_t>(INT64_MAX)) return {dos::kDiskFull, dos::kDiskFull};
  if (Retrying([&] { return ::ftruncate(handle, static_cast<off_t>(size)); }) != 0) {
    return DosErrorFromErrno(errno, FileOperation::kWrite);
  }
  return {};
}

void PosixFileServices::StartWriteBack(FileHandle handle) {
#ifdef SYNC_FILE_RANGE_WRITE
  if (handles_.count(handle) != 0) (void)::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)handle;
#endif
}

DosError PosixFileServices::Commit(FileHandle handle) {
  if (handles_.count(handle) == 0) return {dos::kInvalidHandle, dos::kInvalidHandle};
  // fdatasync: the data and what is needed to read it back (the file's
  // length) reach the disk; the times of last change may follow later.
  if (Retrying([&] { return ::fdatasync(handle); }) != 0) {
    return DosErrorFromErrno(errno, FileOperation::kWrite);
  }
  return {};
}

DosError PosixFileServices::Close(FileHandle handle) {
  if (handles_.erase(handle) == 0) return {dos::kInvalidHandle, dos::kInvalidHandle};
  // Not retried on EINTR: the descriptor is gone either way. Closing also
  // drops the sharing lock.
  if (::close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return {};
}

DosError PosixFileServices::Delete(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return OpenFailure(errno, path);
  return {};
}

bool PosixFileServices::Exists(const std::string& path) {
  // The name itself: a link counts as taken, whatever it points to.
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

WriteHolder PosixFileServices::WriterOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  WriteHolder holder;
  struct stat status {};
  struct flock test {};
  test.l_type = F_RDLCK;  // what a reader would take: any writer's mark conflicts
  test.l_whence = SEEK_SET;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      ::fcntl(fd, F_OFD_GETLK, &test) == 0 && test.l_type != F_UNLCK) {
    holder.held = true;
    holder.pid = FlockHolder(status);
    if (holder.pid != 0) holder.program = CommandName(holder.pid);
  }
  ::close(fd);
  return holder;
}

DosError PosixFileServices::Rename(const std::string& from, const std::string& to) {
  const DosError error = RefuseNameOtherThanFile(from);
  return error.ok() ? ReplaceFile(from, to) : error;
}

std::string PosixFileServices::FullPath(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  std::string directory;
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) != nullptr) directory = buffer;
  std::string relative = name;
  while (relative.rfind("./", 0) == 0) relative.erase(0, 2);
  if (directory.empty() || directory == "/") return "/" + relative;
  return directory + "/" + relative;
}

}  // namespace platform
