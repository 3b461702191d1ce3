#pragma once
// A page cache in front of the file services, for the files this program
// alone may change.
//
// Only files opened for reading and writing with deny-write (and files made
// by Create, which opens them so) are cached: while we hold the writer lock
// no other program can change them, so what we read stays true until we
// write it ourselves. Files opened read-only or without sharing rules are
// passed straight through, as another program may be writing them.
//
// Writes go to the disk first and then into the pages that hold their bytes
// (a write fills no new page); a write that fails or stores less than asked
// drops every page of its file, which is read again from the disk. Commit
// passes through, so what is durable is unchanged. Truncate passes through
// and drops the file's pages. A failed commit drops the
// file's pages as well. Close drops them.
//
// The cache has a fixed number of pages, all allocated when it is made, so
// its memory does not grow with the files beyond that bound. Pages are replaced in segmented
// LRU order: a page read once waits in a probation segment; read again, it
// moves to a protected segment of at most three quarters of the pages. A
// stream of pages read once (records looked up at random) then displaces
// each other and not the key blocks that every look up passes through.
//
// Reads longer than a quarter of the cache pass straight through, so that a
// long sequential read (a rebuild reading every record) does not empty it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files/file_services.h"

namespace platform {

class CachedFileServices : public FileServices {
 public:
  static constexpr std::size_t kDefaultPageSize = 4096;
  static constexpr std::size_t kDefaultPages = 512;  // 2 MiB

  explicit CachedFileServices(FileServices& disk, std::size_t page_size = kDefaultPageSize,
                              std::size_t pages = kDefaultPages);
  CachedFileServices(const CachedFileServices&) = delete;
  CachedFileServices& operator=(const CachedFileServices&) = delete;

  DosError Open(const std::string& path, Access access, Sharing sharing,
                FileHandle* handle) override;
  DosError Create(const std::string& path, FileHandle* handle) override;
  DosError CreateNew(const std::string& path, FileHandle* handle) override;
  IoResult ReadAt(FileHandle handle, std::uint64_t offset, void* buffer, std::size_t size) override;
  IoResult WriteAt(FileHandle handle, std::uint64_t offset, const void* data,
                   std::size_t size) override;
  DosError Size(FileHandle handle, std::uint64_t* size) override;
  DosError Truncate(FileHandle handle, std::uint64_t size) override;
  void StartWriteBack(FileHandle handle) override { disk_.StartWriteBack(handle); }
  DosError Commit(FileHandle handle) override;
  DosError Close(FileHandle handle) override;
  DosError Delete(const std::string& path) override { return disk_.Delete(path); }
  bool Exists(const std::string& path) override { return disk_.Exists(path); }
  std::string FullPath(const std::string& name) override { return disk_.FullPath(name); }
  WriteHolder WriterOf(const std::string& path) override { return disk_.WriterOf(path); }
  DosError Rename(const std::string& from, const std::string& to) override {
    return disk_.Rename(from, to);
  }

  std::size_t page_size() const { return page_size_; }
  std::size_t capacity() const { return pages_; }
  // Pages holding bytes of an open file.
  std::size_t cached_pages() const { return index_.size(); }
  // Reads answered wholly from the cache, and reads that went to the disk.
  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }

 private:
  // The frames' three lists; each has a sentinel frame after the pages.
  enum List : std::uint8_t { kFree, kProbation, kProtected, kLists };

  struct Frame {
    std::size_t prev = 0;
    std::size_t next = 0;
    List list = kFree;
    FileHandle handle = kNoFile;
    std::uint64_t page = 0;  // page number within the file
  };

  // The files being cached: their length as the disk has it, once asked for.
  struct CachedFile {
    std::optional<std::uint64_t> size;
  };

  struct PageKey {
    FileHandle handle;
    std::uint64_t page;
    friend bool operator==(const PageKey&, const PageKey&) = default;
  };
  struct PageKeyHash {
    std::size_t operator()(const PageKey& k) const {
      return std::hash<std::uint64_t>()(k.page * 0x9E3779B97F4A7C15ULL ^
                                        static_cast<std::uint64_t>(k.handle));
    }
  };

  // The file's length, asked of the disk the first time.
  std::optional<std::uint64_t> KnownSize(FileHandle handle, CachedFile& file);
  // The frame holding `page` of the file of `file_size` bytes, read from the
  // disk when missing; nothing when the disk read failed.
  std::optional<std::size_t> PageFrame(FileHandle handle, std::uint64_t file_size,
                                       std::uint64_t page);
  std::uint8_t* Bytes(std::size_t frame) { return pool_.get() + frame * page_size_; }
  // Forgets every page of the file (and, with `forget_file`, the file).
  void Drop(FileHandle handle, bool forget_file);
  // Moves a page that was read again towards the protected segment.
  void Touch(std::size_t frame);
  std::size_t TakeFrame();

  std::size_t Sentinel(List list) const { return pages_ + list; }
  void Unlink(std::size_t frame);
  void PushFront(List list, std::size_t frame);
  bool Empty(List list) const { return frames_[Sentinel(list)].next == Sentinel(list); }
  std::size_t Back(List list) const { return frames_[Sentinel(list)].prev; }

  FileServices& disk_;
  const std::size_t page_size_;
  const std::size_t pages_;
  const std::size_t protected_limit_;
  // Left unset until a page is read into it: the system gives the memory a
  // page at a time as the cache fills.
  std::unique_ptr<std::uint8_t[]> pool_;
  std::vector<Frame> frames_;  // pages_ frames, then the lists' sentinels
  std::size_t protected_count_ = 0;
  std::unordered_map<PageKey, std::size_t, PageKeyHash> index_;
  std::map<FileHandle, CachedFile> files_;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

}  // namespace platform
