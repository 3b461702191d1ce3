#pragma once
// A whole disk in memory: files are byte vectors, the sharing rules of the
// real services are kept (a deny-write open excludes a second writer;
// read-only files and a read-only directory refuse writes), and each file has
// two contents: what the programs see, and what has been committed to the
// platter. A power loss drops what was written but not yet committed, wholly
// or sector by sector; a killed process loses nothing that it had written,
// only its handles and locks.
//
// quendaro-files builds file sets in it before they go to the real disk; the
// tests run the storage layer on it. Failures are the DOS error numbers of
// platform/files/dos_errors.h, as from the real services.

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/files/file_services.h"

namespace platform {

// Bytes that reach the disk together in a power loss.
inline constexpr std::size_t kSectorSize = 512;

class MemoryFileServices : public FileServices {
 public:
  // `directory` is the current directory FullPath names files in.
  explicit MemoryFileServices(std::string directory = "/disk");
  ~MemoryFileServices() override;

  DosError Open(const std::string& path, Access access, Sharing sharing,
                FileHandle* handle) override;
  DosError Create(const std::string& path, FileHandle* handle) override;
  IoResult ReadAt(FileHandle handle, std::uint64_t offset, void* buffer, std::size_t size) override;
  IoResult WriteAt(FileHandle handle, std::uint64_t offset, const void* data,
                   std::size_t size) override;
  DosError Size(FileHandle handle, std::uint64_t* size) override;
  DosError Truncate(FileHandle handle, std::uint64_t size) override;
  DosError Commit(FileHandle handle) override;
  DosError Close(FileHandle handle) override;
  DosError Delete(const std::string& path) override;
  WriteHolder WriterOf(const std::string& path) override;
  DosError Rename(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) override;
  std::string FullPath(const std::string& name) override;

  // ---- The disk as a test sees it --------------------------------------

  // The file as programs read it; empty when it does not exist.
  std::vector<std::uint8_t> Contents(const std::string& path) const;
  // The file as it would be found after a power loss without further commits.
  std::vector<std::uint8_t> DurableContents(const std::string& path) const;
  // Puts a file on the disk as if written and committed long ago.
  void SetContents(const std::string& path, std::vector<std::uint8_t> bytes);
  // Every file's name and contents, as programs read them.
  std::map<std::string, std::vector<std::uint8_t>> Snapshot() const;

  void SetReadOnly(const std::string& path, bool read_only);
  // A read-only directory: no file can be created or deleted in it; the
  // files already there can still be written unless they are read-only.
  void SetDirectoryReadOnly(bool read_only) { directory_read_only_ = read_only; }
  // The most handles open at once; one more open or create gives error 4.
  void SetMaxHandles(int max_handles) { max_handles_ = max_handles; }

  // The program was killed: its handles are closed and its locks released;
  // everything it wrote stays, committed or not (the system holds it).
  void Kill();
  // The machine lost power: handles are gone and every write since the
  // file's last commit is lost.
  void PowerLoss();
  // The machine lost power while the disk was writing back: each sector of
  // each uncommitted write reached the disk or not, as `random` decides.
  void PowerLoss(std::mt19937& random);

  int open_handles() const { return static_cast<int>(handles_.size()); }
  int commits() const { return commits_; }

 private:
  struct Write {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
    bool truncate = false;  // the file cut to `offset` bytes
  };
  struct File {
    std::vector<std::uint8_t> contents;
    std::vector<std::uint8_t> durable;
    std::vector<Write> pending;  // writes since the last commit, in order
    bool read_only = false;
  };
  struct Handle {
    std::shared_ptr<File> file;
    std::string path;
    Access access;
    bool denies_write;
  };

  bool HasWriter(const std::shared_ptr<File>& file) const;
  bool DeniesWrite(const std::shared_ptr<File>& file) const;
  DosError NewHandle(const std::string& path, std::shared_ptr<File> file, Access access,
                     bool denies_write, FileHandle* handle);
  Handle* Find(FileHandle handle);
  void LosePower(std::mt19937* random);

  std::string directory_;
  std::map<std::string, std::shared_ptr<File>> files_;
  std::map<FileHandle, Handle> handles_;
  FileHandle next_handle_ = 5;  // 0-4 are the standard devices under DOS
  int max_handles_ = 15;
  bool directory_read_only_ = false;
  int commits_ = 0;
};

}  // namespace platform
