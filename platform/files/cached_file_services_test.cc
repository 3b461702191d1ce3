/*
 * Checks the page cache against the store below it in two ways. RandomUse runs seeded random calls
 * through a CachedFileServices and compares the answers with DiskBytes, which reads the same file
 * without the cache; it runs over a memory disk with injected faults and over real files.
 * CacheTest puts a call counter between cache and disk, so its tests can tell from the number of
 * disk reads whether a page was cached, kept or evicted.
 */
#include "platform/files/cached_file_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/files/fault_injecting_file_services.h"
#include "platform/files/file_services_posix.h"
#include "platform/files/memory_file_services.h"

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Small pages, so that reads and writes cross page edges and the end of the
// file falls inside pages all the time.
constexpr std::size_t kPage = 64;
// Eight pages of 64 bytes put the longest cached read at 8 * 64 / 4 = 128 bytes, and at most 6
// pages in the protected segment.
constexpr std::size_t kPages = 8;

Bytes Pattern(std::size_t size, std::mt19937& random) {
  Bytes bytes(size);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// The file as a read-only handle of the disk itself reads it.
Bytes DiskBytes(FileServices& disk, const std::string& path) {
  FileHandle handle = kNoFile;
  if (!disk.Open(path, Access::kReadOnly, Sharing::kCompatibility, &handle).ok()) return {};
  std::uint64_t size = 0;
  EXPECT_TRUE(disk.Size(handle, &size).ok());
  Bytes bytes(size);
  EXPECT_EQ(disk.ReadAt(handle, 0, bytes.data(), bytes.size()).bytes, size);
  disk.Close(handle);
  return bytes;
}

// Random reads, writes, sizes and commits on two cached files, each checked
// against the disk below: whatever the cache answers must be what the disk
// holds, also after writes and commits that failed.
class RandomUse {
 public:
  // The faults pointer may be null; otherwise it must wrap the same disk, since the expected bytes
  // are read from that disk directly.
  RandomUse(FileServices& disk, FaultInjectingFileServices* faults, std::vector<std::string> paths,
            std::uint32_t seed)
      : disk_(disk), faults_(faults), paths_(std::move(paths)), random_(seed) {}

  void Run(int steps) {
    FileServices& below = faults_ ? static_cast<FileServices&>(*faults_) : disk_;
    CachedFileServices cache(below, kPage, kPages);
    std::vector<FileHandle> handles;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      FileHandle h = kNoFile;
      // The first file is made anew; the others are opened with their bytes.
      const DosError e = i == 0 ? cache.Create(paths_[i], &h)
                                : cache.Open(paths_[i], Access::kReadWrite, Sharing::kDenyWrite, &h);
      ASSERT_TRUE(e.ok()) << paths_[i];
      handles.push_back(h);
    }
    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE(testing::Message() << "step " << step);
      const std::size_t which = random_() % handles.size();
      Step(cache, handles[which], paths_[which]);
      // An ASSERT inside Step only returns from Step, so the loop has to look for the failure
      // itself.
      if (::testing::Test::HasFatalFailure()) return;
      ASSERT_LE(cache.cached_pages(), kPages);
    }
    for (FileHandle h : handles) EXPECT_TRUE(cache.Close(h).ok());
    EXPECT_EQ(cache.cached_pages(), 0u);
  }

  int failed_writes() const { return failed_writes_; }

 private:
  // Of ten kinds, five read, three write, one asks the size and one commits; with faults_ set,
  // about one step in six arms a fault. After the call the whole file is compared again, so damage
  // left in the cache by a failed call shows in the same step.
  void Step(CachedFileServices& cache, FileHandle handle, const std::string& path) {
    const Bytes truth = DiskBytes(disk_, path);
    const bool fault = faults_ != nullptr && random_() % 6 == 0;
    const int kind = static_cast<int>(random_() % 10);
    if (kind < 5) {
      if (fault) faults_->Arm(FaultPlan(FileCall::kReadAt, 1, Fault::kIoError));
      // An empty file still gives a range of 128, so the remainder is defined. For 337 bytes the
      // offset runs up to 464, well past the end.
      const std::uint64_t offset = random_() % (truth.size() + 2 * kPage);
      // Sizes go up to 191, so some reads exceed the 128-byte limit and bypass the cache.
      const std::size_t size = random_() % (3 * kPage);
      Bytes got(size, 0xEE);
      const IoResult r = cache.ReadAt(handle, offset, got.data(), size);
      if (r.ok()) {
        const std::size_t expected =
            offset >= truth.size() ? 0 : std::min<std::size_t>(size, truth.size() - offset);
        ASSERT_EQ(r.bytes, expected) << "read at " << offset << " of " << size;
        got.resize(r.bytes);
        ASSERT_EQ(got, Bytes(truth.begin() + static_cast<long>(offset),
                             truth.begin() + static_cast<long>(offset + expected)))
            << "read at " << offset << " of " << size;
      }
    } else if (kind < 8) {
      static constexpr Fault kWriteFaults[] = {Fault::kDiskFull, Fault::kShortWrite,
                                               Fault::kIoError};
      if (fault) faults_->Arm(FaultPlan(FileCall::kWriteAt, 1, kWriteFaults[random_() % 3]));
      // Mostly within the file, sometimes past its end, leaving a gap of zeros.
      const std::uint64_t offset = random_() % (truth.size() + kPage + 1);
      // At least one byte is written. With 337 bytes in the file, an offset of 401 leaves bytes
      // 337 to 400 as the gap.
      const Bytes data = Pattern(1 + random_() % (2 * kPage), random_);
      const IoResult r = cache.WriteAt(handle, offset, data.data(), data.size());
      if (!r.ok()) ++failed_writes_;
    } else if (kind < 9) {
      if (fault) faults_->Arm(FaultPlan(FileCall::kSize, 1, Fault::kIoError));
      std::uint64_t size = 0;
      if (cache.Size(handle, &size).ok()) {
        // A write that failed may still have changed the disk: ask it again.
        ASSERT_EQ(size, DiskBytes(disk_, path).size());
      }
    } else {
      if (fault) {
        faults_->Arm(FaultPlan(FileCall::kCommit, 1,
                               random_() % 2 ? Fault::kLostCommit : Fault::kIoError));
      }
      (void)cache.Commit(handle);
    }
    // A call answered from the cache may not reach the armed fault, which would then strike the
    // checks below.
    if (faults_) faults_->Disarm();
    // Every byte of the file, read through the cache page by page.
    const Bytes now = DiskBytes(disk_, path);
    std::uint64_t size = 0;
    ASSERT_TRUE(cache.Size(handle, &size).ok());
    ASSERT_EQ(size, now.size());
    // Each read is one page, under the limit, so it goes through the cache and leaves pages there
    // for the next step to meet.
    for (std::uint64_t at = 0; at < now.size(); at += kPage) {
      Bytes page(kPage);
      const IoResult r = cache.ReadAt(handle, at, page.data(), kPage);
      ASSERT_TRUE(r.ok());
      page.resize(r.bytes);
      // The last page may be short: at 320 of 337 bytes n is 17.
      const std::size_t n = std::min<std::size_t>(kPage, now.size() - at);
      ASSERT_EQ(page, Bytes(now.begin() + static_cast<long>(at),
                            now.begin() + static_cast<long>(at + n)))
          << "page at " << at;
    }
  }

  FileServices& disk_;
  FaultInjectingFileServices* faults_;
  std::vector<std::string> paths_;
  std::mt19937 random_;
  int failed_writes_ = 0;
};

TEST(CachedFileServices, AlwaysReadsWhatTheDiskHoldsThroughFailingWritesReadsAndCommits) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    MemoryFileServices disk;
    std::mt19937 random(seed);
    disk.SetContents("/disk/B.DAT", Pattern(5 * kPage + 17, random));
    FaultInjectingFileServices faults(disk);
    RandomUse use(disk, &faults, {"/disk/A.DAT", "/disk/B.DAT"}, seed);
    use.Run(1500);
    // About 75 writes per run have a fault armed (1500 * 3/10 * 1/6); more than 20 errors shows
    // that the failure paths were really taken.
    EXPECT_GT(use.failed_writes(), 20);
  }
}

TEST(CachedFileServices, AlwaysReadsWhatARealFileHolds) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/quendaro-cache-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  {
    PosixFileServices disk;
    std::mt19937 random(9);
    FileHandle h = kNoFile;
    // B.DAT is written beforehand because RandomUse opens every path but the first without
    // creating it.
    ASSERT_TRUE(disk.Create(dir + "/B.DAT", &h).ok());
    const Bytes start = Pattern(3 * kPage + 5, random);
    ASSERT_TRUE(disk.WriteAt(h, 0, start.data(), start.size()).ok());
    ASSERT_TRUE(disk.Close(h).ok());
    RandomUse(disk, nullptr, {dir + "/A.DAT", dir + "/B.DAT"}, 9).Run(600);
  }
  std::filesystem::remove_all(dir);
}

// Counts the calls that reach the disk.
class CacheTest : public ::testing::Test {
 protected:
  CacheTest() {
    // Twenty pages against eight frames, so touching them one by one must evict some.
    disk_.SetContents(kPath, Bytes(20 * kPage, 0x11));
    counting_.Arm(FaultPlan(FileCall::kReadAt, 1 << 30, Fault::kIoError));  // never reached
  }
  FileHandle OpenWith(Access access, Sharing sharing) {
    FileHandle h = kNoFile;
    EXPECT_TRUE(cache_.Open(kPath, access, sharing, &h).ok());
    return h;
  }
  // Reading one byte loads its whole page when the file is cached, so a test touches a page with
  // one call.
  std::uint8_t ByteAt(FileHandle h, std::uint64_t offset) {
    std::uint8_t b = 0;
    EXPECT_EQ(cache_.ReadAt(h, offset, &b, 1).bytes, 1u);
    return b;
  }
  int DiskReads() const { return counting_.calls(FileCall::kReadAt); }

  const std::string kPath = "/disk/QUENDARO.K01";
  // The order of these members matters: counting_ is built on disk_, and cache_ on counting_.
  MemoryFileServices disk_;
  FaultInjectingFileServices counting_{disk_};
  CachedFileServices cache_{counting_, kPage, kPages};
};

TEST_F(CacheTest, OnlyFilesHeldAgainstOtherWritersAreCached) {
  struct Case {
    Access access;
    Sharing sharing;
    bool cached;
  };
  const Case cases[] = {
      {Access::kReadWrite, Sharing::kDenyWrite, true},
      {Access::kReadOnly, Sharing::kCompatibility, false},
      {Access::kReadOnly, Sharing::kDenyWrite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "read-only " << (c.access == Access::kReadOnly)
                                    << ", deny-write " << (c.sharing == Sharing::kDenyWrite));
    const FileHandle h = OpenWith(c.access, c.sharing);
    EXPECT_EQ(ByteAt(h, 3), 0x11);
    // The first read may load the page, so the baseline is taken after it; a cached file then
    // answers offset 5 without the disk.
    const int reads = DiskReads();
    EXPECT_EQ(ByteAt(h, 5), 0x11);
    EXPECT_EQ(DiskReads() - reads, c.cached ? 0 : 1);
    if (c.sharing == Sharing::kCompatibility) {
      // Another program writes the file: a file we do not hold shows it at once.
      FileHandle writer = kNoFile;
      // The writer goes to disk_ directly, so the cache hears nothing of this change.
      ASSERT_TRUE(disk_.Open(kPath, Access::kReadWrite, Sharing::kCompatibility, &writer).ok());
      const std::uint8_t b = 0x22;
      ASSERT_TRUE(disk_.WriteAt(writer, 5, &b, 1).ok());
      disk_.Close(writer);
      EXPECT_EQ(ByteAt(h, 5), 0x22);
      disk_.SetContents(kPath, Bytes(20 * kPage, 0x11));
    }
    EXPECT_EQ(cache_.cached_pages(), c.cached ? 1u : 0u);
    cache_.Close(h);
    EXPECT_EQ(cache_.cached_pages(), 0u);
  }
}

TEST_F(CacheTest, ClosingAFileDropsItsPagesAndNoOtherFiles) {
  disk_.SetContents("/disk/QUENDARO.DAT", Bytes(4 * kPage, 0x33));
  const FileHandle key = OpenWith(Access::kReadWrite, Sharing::kDenyWrite);
  FileHandle data = kNoFile;
  ASSERT_TRUE(cache_.Open("/disk/QUENDARO.DAT", Access::kReadWrite, Sharing::kDenyWrite, &data).ok());
  ByteAt(key, 0);
  ByteAt(data, 0);
  ByteAt(data, kPage);
  EXPECT_EQ(cache_.cached_pages(), 3u);
  cache_.Close(data);
  EXPECT_EQ(cache_.cached_pages(), 1u);
  const int reads = DiskReads();
  EXPECT_EQ(ByteAt(key, 1), 0x11);
  EXPECT_EQ(DiskReads(), reads);
}

TEST_F(CacheTest, PagesReadAgainOutlastAStreamOfPagesReadOnce) {
  const FileHandle h = OpenWith(Access::kReadWrite, Sharing::kDenyWrite);
  // Page 0 is read twice, as the blocks of the key are by every look up ...
  ByteAt(h, 0);
  // The second read finds page 0 in the index and moves it to the protected segment.
  ByteAt(h, 1);
  // ... while the other pages, records of random days, are read once each.
  for (std::uint64_t page = 1; page < 20; ++page) ByteAt(h, page * kPage);
  EXPECT_EQ(cache_.cached_pages(), kPages);
  const int reads = DiskReads();
  ByteAt(h, 2);
  EXPECT_EQ(DiskReads(), reads) << "the page read twice was evicted";
  // Page 1 was displaced when page 8 came in, so it has to be loaded again.
  ByteAt(h, 1 * kPage);
  EXPECT_EQ(DiskReads(), reads + 1) << "an old page read once was kept";
}

TEST_F(CacheTest, LongReadsPassStraightThroughAndLeaveTheCacheAsItWas) {
  const FileHandle h = OpenWith(Access::kReadWrite, Sharing::kDenyWrite);
  ByteAt(h, 0);
  Bytes all(20 * kPage);
  const int reads = DiskReads();
  // 1280 bytes are over the 128-byte limit, so the disk sees one read instead of one for each
  // missing page.
  EXPECT_EQ(cache_.ReadAt(h, 0, all.data(), all.size()).bytes, all.size());
  EXPECT_EQ(DiskReads(), reads + 1);
  EXPECT_EQ(cache_.cached_pages(), 1u);
}

}  // namespace
}  // namespace platform
