#include "platform/files/cached_file_services.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Zero arguments become one, so there is a frame to use and no division by zero. The later
// initialisers read page_size_ and pages_, which works because the class declares those two first.
CachedFileServices::CachedFileServices(FileServices& disk, std::size_t page_size,
                                       std::size_t pages)
    : disk_(disk),
      page_size_(std::max<std::size_t>(page_size, 1)),
      pages_(std::max<std::size_t>(pages, 1)),
      protected_limit_(pages_ * 3 / 4),
      pool_(new std::uint8_t[page_size_ * pages_]),
      frames_(pages_ + kLists) {
  // Each sentinel must point at itself before the first PushFront, which reads its links; the
  // default 0 would name frame 0.
  for (int list = 0; list < kLists; ++list) {
    Frame& sentinel = frames_[Sentinel(static_cast<List>(list))];
    sentinel.prev = sentinel.next = Sentinel(static_cast<List>(list));
  }
  for (std::size_t frame = 0; frame < pages_; ++frame) PushFront(kFree, frame);
  index_.reserve(pages_);
}

// ---- Opening and closing ----------------------------------------------------

DosError CachedFileServices::Open(const std::string& path, Access access, Sharing sharing,
                                  FileHandle* handle) {
  const DosError error = disk_.Open(path, access, sharing, handle);
  if (!error.ok()) return error;
  Drop(*handle, true);  // nothing of an earlier file by that handle survives
  if (access == Access::kReadWrite && sharing == Sharing::kDenyWrite) files_[*handle] = {};
  return error;
}

DosError CachedFileServices::Create(const std::string& path, FileHandle* handle) {
  const DosError error = disk_.Create(path, handle);
  if (!error.ok()) return error;
  Drop(*handle, true);
  files_[*handle] = {};  // a created file is open read/write, deny-write
  return error;
}

DosError CachedFileServices::CreateNew(const std::string& path, FileHandle* handle) {
  const DosError error = disk_.CreateNew(path, handle);
  if (!error.ok()) return error;
  Drop(*handle, true);
  files_[*handle] = {};
  return error;
}

DosError CachedFileServices::Close(FileHandle handle) {
  Drop(handle, true);
  return disk_.Close(handle);
}

// ---- Reading ----------------------------------------------------------------

IoResult CachedFileServices::ReadAt(FileHandle handle, std::uint64_t offset, void* buffer,
                                    std::size_t size) {
  auto it = files_.find(handle);
  if (it == files_.end() || size == 0 || size > pages_ * page_size_ / 4) {
    return disk_.ReadAt(handle, offset, buffer, size);
  }
  const std::optional<std::uint64_t> file_size = KnownSize(handle, it->second);
  if (!file_size) return disk_.ReadAt(handle, offset, buffer, size);
  if (offset >= *file_size) {
    ++hits_;
    return {};  // at or beyond the end: nothing comes
  }
  // Reading 100 bytes at 300 of a 337-byte file with 64-byte pages sets end to 337. Page 4 gives
  // 20 bytes from its byte 44, page 5 gives 17 from its start, and 37 is returned.
  const std::uint64_t end = std::min<std::uint64_t>(*file_size, offset + size);
  const std::uint64_t misses_before = misses_;
  auto* out = static_cast<std::uint8_t*>(buffer);
  for (std::uint64_t at = offset; at < end;) {
    const std::uint64_t page = at / page_size_;
    const std::optional<std::size_t> frame = PageFrame(handle, *file_size, page);
    // The disk could not give the page: the read is the disk's own.
    if (!frame) return disk_.ReadAt(handle, offset, buffer, size);
    const std::uint64_t within = at - page * page_size_;
    const std::uint64_t piece = std::min<std::uint64_t>(page_size_ - within, end - at);
    // The bytes are copied before the next PageFrame call, as that call may reuse this frame for
    // another page.
    std::memcpy(out + (at - offset), Bytes(*frame) + within, piece);
    at += piece;
  }
  if (misses_ == misses_before) ++hits_;
  return {{}, static_cast<std::size_t>(end - offset)};
}

std::optional<std::uint64_t> CachedFileServices::KnownSize(FileHandle handle, CachedFile& file) {
  if (!file.size) {
    std::uint64_t size = 0;
    if (disk_.Size(handle, &size).ok()) file.size = size;
  }
  return file.size;
}

std::optional<std::size_t> CachedFileServices::PageFrame(FileHandle handle,
                                                         std::uint64_t file_size,
                                                         std::uint64_t page) {
  if (auto found = index_.find({handle, page}); found != index_.end()) {
    Touch(found->second);
    return found->second;
  }
  ++misses_;
  const std::size_t frame = TakeFrame();
  std::uint8_t* bytes = Bytes(frame);
  const IoResult read = disk_.ReadAt(handle, page * page_size_, bytes, page_size_);
  // The page must hold what the file's length promises; anything else means
  // the disk is not what we think it is, and nothing of it is kept.
  const std::uint64_t expected =
      std::min<std::uint64_t>(page_size_, file_size - std::min(file_size, page * page_size_));
  // In a 337-byte file with 64-byte pages, page 5 must return exactly 17 bytes.
  if (!read.ok() || read.bytes != expected) {
    // The frame goes back to the free list before Drop runs. Were Drop first, it could match the
    // handle of the evicted page, and the frame would be put on the free list twice.
    PushFront(kFree, frame);
    if (read.ok()) Drop(handle, false);
    return std::nullopt;
  }
  // Past the end a page reads as zeros, as the gap before a later write does.
  std::memset(bytes + read.bytes, 0, page_size_ - read.bytes);
  frames_[frame].handle = handle;
  frames_[frame].page = page;
  index_.emplace(PageKey{handle, page}, frame);
  PushFront(kProbation, frame);
  return frame;
}

// ---- Writing ----------------------------------------------------------------

IoResult CachedFileServices::WriteAt(FileHandle handle, std::uint64_t offset, const void* data,
                                     std::size_t size) {
  const IoResult wrote = disk_.WriteAt(handle, offset, data, size);
  auto it = files_.find(handle);
  if (it == files_.end()) return wrote;
  if (!wrote.ok() || wrote.bytes != size) {
    // What reached the disk is not known: the file is read anew.
    Drop(handle, false);
    return wrote;
  }
  // An empty write past the end must not raise the known length, as the max below would do.
  if (size == 0) return wrote;
  const std::uint64_t end = offset + size;
  if (it->second.size) it->second.size = std::max(*it->second.size, end);
  const auto* in = static_cast<const std::uint8_t*>(data);
  // Writing 100 bytes at 50 with 64-byte pages touches pages 0, 1 and 2 with 14, 64 and 22 bytes;
  // those not cached are skipped.
  for (std::uint64_t page = offset / page_size_; page * page_size_ < end; ++page) {
    auto found = index_.find({handle, page});
    if (found == index_.end()) continue;
    const std::uint64_t from = std::max(offset, page * page_size_);
    const std::uint64_t to = std::min(end, (page + 1) * page_size_);
    std::memcpy(Bytes(found->second) + (from - page * page_size_), in + (from - offset),
                to - from);
  }
  return wrote;
}

DosError CachedFileServices::Size(FileHandle handle, std::uint64_t* size) {
  auto it = files_.find(handle);
  if (it == files_.end()) return disk_.Size(handle, size);
  if (const std::optional<std::uint64_t> known = KnownSize(handle, it->second)) {
    *size = *known;
    return {};
  }
  // Asking again hands the caller the disk's own error, which KnownSize does not keep.
  return disk_.Size(handle, size);
}

DosError CachedFileServices::Truncate(FileHandle handle, std::uint64_t size) {
  const DosError error = disk_.Truncate(handle, size);
  // The length changed (or may have, when the call failed): the pages and the
  // known length are read again from the disk.
  auto it = files_.find(handle);
  if (it != files_.end()) {
    Drop(handle, false);
    it->second.size.reset();
  }
  return error;
}

DosError CachedFileServices::Commit(FileHandle handle) {
  const DosError error = disk_.Commit(handle);
  // After a failed commit the system may hold the file's pages or not.
  if (!error.ok() && files_.count(handle) != 0) Drop(handle, false);
  return error;
}

// ---- Pages ------------------------------------------------------------------

void CachedFileServices::Drop(FileHandle handle, bool forget_file) {
  auto it = files_.find(handle);
  if (it == files_.end()) return;
  // The scan costs pages_ steps whatever the file's size. Free frames are skipped, as their handle
  // may be left from an earlier page.
  for (std::size_t frame = 0; frame < pages_; ++frame) {
    Frame& f = frames_[frame];
    if (f.list == kFree || f.handle != handle) continue;
    index_.erase({f.handle, f.page});
    Unlink(frame);
    PushFront(kFree, frame);
  }
  if (forget_file) {
    files_.erase(it);
  } else {
    it->second.size.reset();
  }
}

void CachedFileServices::Touch(std::size_t frame) {
  Unlink(frame);
  PushFront(kProtected, frame);
  // With 8 pages the limit is 6: a seventh protected page sends the oldest one to the front of
  // probation, where it gets another chance. With one page the limit is 0, so a touched page
  // returns to probation at once.
  if (protected_count_ > protected_limit_) {
    const std::size_t oldest = Back(kProtected);
    Unlink(oldest);
    PushFront(kProbation, oldest);
  }
}

std::size_t CachedFileServices::TakeFrame() {
  if (!Empty(kFree)) {
    const std::size_t frame = Back(kFree);
    Unlink(frame);
    return frame;
  }
  const std::size_t victim = Empty(kProbation) ? Back(kProtected) : Back(kProbation);
  // The key must go while the frame still holds its old handle and page; PageFrame overwrites
  // both. The caller gets the frame in no list and has to push it onto one.
  index_.erase({frames_[victim].handle, frames_[victim].page});
  Unlink(victim);
  return victim;
}

void CachedFileServices::Unlink(std::size_t frame) {
  Frame& f = frames_[frame];
  frames_[f.prev].next = f.next;
  frames_[f.next].prev = f.prev;
  // The list field must still name the list the frame is leaving, so PushFront, which changes it,
  // comes after.
  if (f.list == kProtected) --protected_count_;
  f.prev = f.next = frame;
}

void CachedFileServices::PushFront(List list, std::size_t frame) {
  Frame& f = frames_[frame];
  Frame& sentinel = frames_[Sentinel(list)];
  f.list = list;
  f.prev = Sentinel(list);
  f.next = sentinel.next;
  // In an empty list sentinel.next is the sentinel itself, so this also sets its prev, and the
  // frame becomes both front and back.
  frames_[sentinel.next].prev = frame;
  sentinel.next = frame;
  if (list == kProtected) ++protected_count_;
}

}  // namespace platform
