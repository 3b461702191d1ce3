#pragma once
// The disk as the storage layer sees it: the DOS file services, stood in for
// by POSIX calls (file_services_posix.h), by a disk in memory
// (memory_file_services.h), or by a disk that fails on purpose, for tests
// (fault_injecting_file_services.h).
//
// Every failure is reported as a DOS error number (2 file not found, 3 path
// not found, 4 too many open files, 5 access denied, ...) together with the
// DOS extended error (32 for a sharing violation, which DOS reports as error 5
// with extended error 32). errno is turned into these numbers in one place.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct DosError {
  int code = 0;      // 0: success
  int extended = 0;  // the extended error number; equals code except for sharing violations
  // The operating system's own error number behind it (errno), 0 when none;
  // it gives the reason in the system's words (SystemErrorText) and takes no
  // part in comparisons.
  int system = 0;
  bool ok() const { return code == 0; }
  friend bool operator==(const DosError& a, const DosError& b) {
    return a.code == b.code && a.extended == b.extended;
  }
};

enum class Access { kReadWrite, kReadOnly };
// kDenyWrite: no other program may write the file while we hold it open
// (an advisory lock that a second copy of the program honours).
// kCompatibility: no sharing rules.
enum class Sharing { kDenyWrite, kCompatibility };

// Who holds a file open for writing with deny-write sharing: the writer
// lock of a file set (its data file), or the lock of a journal while its
// change is written. `pid` and `program` are known on systems that tell them
// (0 and empty otherwise).
struct WriteHolder {
  bool held = false;
  int pid = 0;
  std::string program;  // the holder's command name, e.g. "quendaro"
};

using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;

struct IoResult {
  DosError error;
  std::size_t bytes = 0;  // bytes actually read or written
  bool ok() const { return error.ok(); }
};

class FileServices {
 public:
  virtual ~FileServices() = default;

  // Opens an existing regular file. A name that holds anything else (a link,
  // a FIFO, a device, a directory) is refused with access denied.
  virtual DosError Open(const std::string& path, Access access, Sharing sharing,
                        FileHandle* handle) = 0;
  // Creates the file, or truncates it when it exists as a regular file (any
  // other thing by that name is refused as by Open); opened read/write, deny-write.
  // A newly created file's directory entry is made durable too.
  virtual DosError Create(const std::string& path, FileHandle* handle) = 0;
  // Creates the file only when no file of that name exists (file exists, 80,
  // otherwise), opened as Create opens it: of two programs that create the
  // same file at once, one gets it and the other learns it was made. A
  // system without such a call checks and then creates.
  virtual DosError CreateNew(const std::string& path, FileHandle* handle) {
    if (Exists(path)) return {80, 80};
    return Create(path, handle);
  }
  // A short read (end of file) is not an error: bytes tells how much came.
  virtual IoResult ReadAt(FileHandle handle, std::uint64_t offset, void* buffer,
                          std::size_t size) = 0;
  // A short write is reported as an error (disk full).
  virtual IoResult WriteAt(FileHandle handle, std::uint64_t offset, const void* data,
                           std::size_t size) = 0;
  virtual DosError Size(FileHandle handle, std::uint64_t* size) = 0;
  // Cuts the file to `size` bytes (a longer size is left to the caller: it
  // may extend the file with zeros). Durable with the next Commit.
  virtual DosError Truncate(FileHandle handle, std::uint64_t size) = 0;
  // Forces the file's data to disk before it returns (fsync).
  virtual DosError Commit(FileHandle handle) = 0;
  // A hint: starts writing the file's changed data to the disk without
  // waiting for it, so that the Commit of several files that follows finds
  // their writes under way together. Promises nothing; Commit still does.
  virtual void StartWriteBack(FileHandle /*handle*/) {}
  virtual DosError Close(FileHandle handle) = 0;
  virtual DosError Delete(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // The full path of a name in the current directory.
  virtual std::string FullPath(const std::string& name) = 0;
  // Whether a handle open for writing with deny-write sharing holds `path`
  // (in this program or another), and who. Takes no lock and needs no right
  // to write: it neither waits nor stands in anyone's way.
  virtual WriteHolder WriterOf(const std::string& /*path*/) { return {}; }
  // Renames the regular file `from` to `to` (replacing a file of that name),
  // the directory's change made durable.
  virtual DosError Rename(const std::string& /*from*/, const std::string& /*to*/) { return {5, 5}; }
};

// A file opened through `files` and closed when this goes out of scope (a
// lock held by an open handle for the length of a command).
class HeldFile {
 public:
  explicit HeldFile(FileServices& files) : files_(files) {}
  ~HeldFile() {
    if (handle_ != kNoFile) (void)files_.Close(handle_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Opens `path` as FileServices::Open does; on failure nothing is held.
  DosError Open(const std::string& path, Access access, Sharing sharing) {
    const DosError error = files_.Open(path, access, sharing, &handle_);
    if (!error.ok()) handle_ = kNoFile;
    return error;
  }
  FileHandle handle() const { return handle_; }

 private:
  FileServices& files_;
  FileHandle handle_ = kNoFile;
};

}  // namespace platform
