#pragma once
// The DOS file services on a POSIX system.
//
// Sharing: a deny-write open holds an exclusive advisory lock (flock) on the
// file for as long as the handle is open, and every other open for writing
// holds a shared one; so a second copy of the program, which asks for the same
// deny-write access, is refused with DOS error 5, extended error 32 (sharing
// violation) and can only fall back to reading. Read-only opens take no lock:
// other programs may always read. Create never truncates a file that another
// program holds.
//
// Names: a name is opened (or created, or truncated) only when it holds a
// regular file or nothing. A symbolic link is refused, never followed, so what
// a link points to is never read, written or truncated (access denied,
// extended error 256); a FIFO, a device, a socket or a directory is refused
// without waiting (access denied, extended error 257). The name is looked at
// before it is opened, and the open itself neither follows a link nor waits,
// and is checked again on its descriptor before anything is read.
//
// Durability: Commit is fdatasync (data and length); a file that Create brought into being also has
// its directory synced, so that the new name survives a power loss.
//
// Handles are the file descriptors. Interrupted calls are retried.

#include <map>
#include <string>

#include "platform/files/file_services.h"

namespace platform {

class PosixFileServices : public FileServices {
 public:
  PosixFileServices() = default;
  ~PosixFileServices() override;  // closes what is still open
  PosixFileServices(const PosixFileServices&) = delete;
  PosixFileServices& operator=(const PosixFileServices&) = delete;

  DosError Open(const std::string& path, Access access, Sharing sharing,
                FileHandle* handle) override;
  DosError Create(const std::string& path, FileHandle* handle) override;
  DosError CreateNew(const std::string& path, FileHandle* handle) override;
  IoResult ReadAt(FileHandle handle, std::uint64_t offset, void* buffer, std::size_t size) override;
  IoResult WriteAt(FileHandle handle, std::uint64_t offset, const void* data,
                   std::size_t size) override;
  DosError Size(FileHandle handle, std::uint64_t* size) override;
  DosError Truncate(FileHandle handle, std::uint64_t size) override;
  void StartWriteBack(FileHandle handle) override;
  DosError Commit(FileHandle handle) override;
  DosError Close(FileHandle handle) override;
  DosError Delete(const std::string& path) override;
  bool Exists(const std::string& path) override;
  // By an open-file-description lock that every deny-write writer also
  // holds, and /proc/locks for the holder's process.
  WriteHolder WriterOf(const std::string& path) override;
  DosError Rename(const std::string& from, const std::string& to) override;
  // Relative names are taken in the process's current directory.
  std::string FullPath(const std::string& name) override;

 private:
  // Access of each open handle: a write through a read-only handle is
  // refused as DOS refuses it (access denied), not as a bad descriptor.
  std::map<FileHandle, Access> handles_;
};

}  // namespace platform
