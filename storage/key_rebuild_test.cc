/*
 * Runs rebuilds on a disk held in memory and judges them by the bytes left there: exact images for
 * small keys, soundness checks at the sizes where the tree grows, and equal files from sorting in
 * memory and through runs. Tests that count, watch or break file calls wrap the fixture's disk_ in
 * another service and give it a KeyFile of their own, then look at the outcome through disk_
 * itself. The failure cases also require that no temporary file and no open handle stay behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <new>
#include <random>

#include "platform/files/fault_injecting_file_services.h"
#include "platform/files/memory_file_services.h"
#include "storage/key_rebuild.h"
#include "storage/key_testing.h"

namespace storage {
namespace {

using key_testing::Entry;
using key_testing::HeaderBlock;
using key_testing::Image;
using key_testing::kKeyName;
using key_testing::kSortName;
using key_testing::NodeBlock;
using key_testing::VectorSource;
using Records = std::vector<std::pair<std::int32_t, std::uint32_t>>;

constexpr std::int32_t kBase = 36163;  // 1 January 1900

// n records in slot order whose dates are a shuffle of kBase ... kBase + n - 1.
Records Shuffled(int n, unsigned seed) {
  // Equal seeds give equal lists within a run, so a test may call this again instead of keeping a
  // copy.
  std::vector<std::int32_t> dates(n);
  std::iota(dates.begin(), dates.end(), kBase);
  std::shuffle(dates.begin(), dates.end(), std::mt19937(seed));
  Records records;
  for (int i = 0; i < n; ++i) records.push_back({dates[i], i + 1});
  return records;
}

class KeyRebuildTest : public key_testing::KeyFileTest {
 protected:
  void Rebuild(const Records& records, std::size_t budget = KeyFile::kDefaultSortBudget) {
    VectorSource source(records);
    key_.set_sort_budget(budget);
    key_.Rebuild(kKeyName, source);
  }
};

// The key in memory finds what the key file would find, writes no file, and
// takes no change: a set whose key lives in memory is read only.
TEST_F(KeyRebuildTest, KeyInMemoryFindsAsTheFileWouldAndTakesNoChange) {
  Records records = Shuffled(150, 5);
  records.push_back({kBase + 7, 151});  // a second record of one date: the first slot wins
  records.push_back({-1, 152});         // dates below 0 sort before the others
  VectorSource source(records);
  key_.BuildInMemory(source);
  EXPECT_TRUE(key_.in_memory());
  EXPECT_FALSE(disk_.Exists(kKeyName));
  EXPECT_EQ(key_.entry_count(), 152u);
  for (const auto& [date, slot] : Shuffled(150, 5)) EXPECT_EQ(key_.Find(date), slot) << date;
  // -1 packs as 0x7FFFFFFF in the upper half and kBase as 0x80008D43, so negative dates come
  // first; kBase - 1 falls in the gap between them.
  EXPECT_EQ(key_.Find(-1), 152u);
  EXPECT_EQ(key_.Find(kBase + 150), std::nullopt);
  EXPECT_EQ(key_.Find(kBase - 1), std::nullopt);
  EXPECT_EQ(key_.Insert(kBase + 500, 153), 37);
  EXPECT_EQ(StopOf([&] { key_.Delete(kBase, 1); }).code, 46);
  key_.Close();
  EXPECT_FALSE(key_.in_memory());
  EXPECT_EQ(key_.Find(kBase), std::nullopt);
}

TEST_F(KeyRebuildTest, HundredRecordsGiveARootAtBlockOneOverTwoLeaves) {
  Records records;
  for (int i = 0; i < 100; ++i) records.push_back({kBase + 99 - i, i + 1});  // falling dates
  Rebuild(records);
  // Date kBase + j is in slot 100 - j.
  std::vector<KeyEntry> first, second;
  // 62 entries fill the first leaf and 38 are left for the second. The root names each leaf's
  // block with its highest date, kBase + 61 and kBase + 99, and a link of 0 means no neighbour or
  // parent.
  for (int j = 0; j < 62; ++j) first.push_back(Entry(100 - j, kBase + j));
  for (int j = 62; j < 100; ++j) second.push_back(Entry(100 - j, kBase + j));
  EXPECT_EQ(Contents(), Image({
                            HeaderBlock(1, 100, 3, 3, 1, 100, 2),
                            NodeBlock(0, 0, 0, {Entry(2, kBase + 61), Entry(3, kBase + 99)}),
                            NodeBlock(3, 0, 1, first),
                            NodeBlock(0, 2, 1, second),
                        }));
  EXPECT_TRUE(key_.IsOpen());
  EXPECT_EQ(key_.Find(kBase + 70), 30u);
  EXPECT_FALSE(disk_.Exists(kSortName));
}

TEST_F(KeyRebuildTest, NoRecordsGiveTheEmptyKeyOfCreate) {
  ASSERT_TRUE(key_.Create(kKeyName).ok());
  const std::vector<std::uint8_t> empty = Contents();
  // The old file is longer than the new one and has no zero byte, so anything left over from it
  // would show.
  disk_.SetContents(kKeyName, std::vector<std::uint8_t>(4096, 0xEE));  // truncated first
  Rebuild({});
  EXPECT_EQ(Contents(), empty);
  EXPECT_EQ(disk_.DurableContents(kKeyName), empty);
}

TEST_F(KeyRebuildTest, OneFullLeafIsTheRoot) {
  Rebuild(Shuffled(62, 3));
  const std::vector<std::uint8_t> bytes = Contents();
  // The header and one leaf: at exactly 62 records there must be no inner node yet.
  EXPECT_EQ(bytes.size(), 1024u);
  EXPECT_EQ(bytes[512], 62);
  ExpectSound();
}

// The tree the rebuild lays out is sound at every size, and takes inserts
// and deletes afterwards.
TEST_F(KeyRebuildTest, LayoutIsASoundTreeAtLevelBoundaries) {
  // A leaf holds 62, so 63 needs a second leaf, 124 fills two, and 125 opens a third with one
  // entry. 3844 is 62 * 62, the most that two levels hold, and 3845 needs a third level.
  for (const int n : {1, 63, 124, 125, 3844, 3845, 5000}) {
    SCOPED_TRACE(n);
    const Records records = Shuffled(n, static_cast<unsigned>(n));
    Rebuild(records);
    ExpectSound();
    const KeyHeader header(*reinterpret_cast<const KeyBlock*>(Contents().data()));
    EXPECT_EQ(header.depth(), n <= 62 ? 1 : n <= 3844 ? 2 : 3);
    EXPECT_EQ(header.root(), 1u);
    for (const auto& [date, slot] : records) ASSERT_EQ(key_.Find(date), slot) << date;
    // One date below and one above the range reach both ends of the tree. From 63 records up the
    // first leaf is full, so the lower insert has to make room.
    ASSERT_EQ(key_.Insert(kBase - 1, 9999), 0);
    ASSERT_EQ(key_.Insert(kBase + n, 10000), 0);
    key_.Delete(records[0].first, records[0].second);
    ExpectSound();
  }
}

TEST_F(KeyRebuildTest, SortedRunsGiveTheSameFileByteForByte) {
  const Records records = Shuffled(10000, 5);
  Rebuild(records);
  const std::vector<std::uint8_t> in_memory = Contents();
  ExpectSound();
  key_.Close();
  // In pairs these budgets are 100, 1024 and 9999, which cut 10000 records into 100 runs, 10 runs,
  // and one run of 9999 followed by a run of a single pair.
  for (const std::size_t budget : {std::size_t{800}, std::size_t{8192}, std::size_t{79992}}) {
    SCOPED_TRACE(budget);
    platform::FaultInjectingFileServices watched(disk_);
    // A plan that never fires, to count the calls on the temporary file.
    watched.Arm(platform::FaultPlan(platform::FileCall::kCreate, 1000,
                                    platform::Fault::kIoError, false, ".KTP"));
    KeyFile key(watched, fatal_);
    key.set_sort_budget(budget);
    VectorSource source(records);
    key.Rebuild(kKeyName, source);
    // One create shows both that the budget forced pairs out of memory and that all runs share one
    // file.
    EXPECT_EQ(watched.calls(platform::FileCall::kCreate), 1);
    EXPECT_EQ(Contents(), in_memory);
    EXPECT_FALSE(disk_.Exists(kSortName));
  }
}

TEST_F(KeyRebuildTest, TemporaryFileIsDeletedWhenTheRebuildFails) {
  const Records records = Shuffled(3000, 9);
  ASSERT_TRUE(key_.Create(kKeyName).ok());
  struct Case {
    const char* what;
    platform::FaultPlan plan;
    int code;
    std::string context;
  };
  // At 128 pairs a run the 3000 records make 24 runs, and a rebuild discards them only after its
  // last commit. So the temporary file exists at each of these faults, whether it strikes the
  // runs, the merge, the nodes or the commit, and has to be cleared away.
  const Case cases[] = {
      {"a run cannot be written",
       {platform::FileCall::kWriteAt, 2, platform::Fault::kDiskFull, false, ".KTP"},
       39,
       kSortName + " :39"},
      {"a run cannot be read back",
       {platform::FileCall::kReadAt, 3, platform::Fault::kIoError, false, ".KTP"},
       30,
       kSortName + " :30"},
      {"the key file cannot be written",
       {platform::FileCall::kWriteAt, 1, platform::Fault::kIoError, false, ".K01"},
       29,
       kKeyName + " :29"},
      {"the key file cannot be committed",
       {platform::FileCall::kCommit, 1, platform::Fault::kIoError, false, ".K01"},
       29,
       kKeyName + " :29"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FaultInjectingFileServices failing(disk_);
    failing.Arm(c.plan);
    KeyFile key(failing, fatal_);
    key.set_sort_budget(1024);
    VectorSource source(records);
    const quendaro::FatalError e = StopOf([&] { key.Rebuild(kKeyName, source); });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.dos_error, c.code);
    EXPECT_EQ(e.context, c.context);
    EXPECT_EQ(failing.faults(), 1);
    EXPECT_FALSE(disk_.Exists(kSortName));
    EXPECT_EQ(disk_.open_handles(), 0);
  }
}

// The data file stops the program while the records are read (a damaged slot).
TEST_F(KeyRebuildTest, TemporaryFileIsDeletedWhenTheDataFileStopsTheProgram) {
  class StoppingSource : public KeySource {
   public:
    explicit StoppingSource(quendaro::FatalStop& fatal) : fatal_(fatal) {}
    bool Next(std::int32_t* date, std::uint32_t* slot) override {
      if (n_ == 500) fatal_.Stop({"/disk/QUENDARO.DAT", 36, 0, 0});
      *date = kBase + n_;
      *slot = ++n_;
      return true;
    }

   private:
    quendaro::FatalStop& fatal_;
    int n_ = 0;
  } source(fatal_);
  // At 100 pairs a run, four runs are in the temporary file when the source stops after 500
  // records. That stop is not raised through the key file's KeyBlocks, so the cleanup rests on the
  // destructors.
  key_.set_sort_budget(800);
  EXPECT_EQ(StopOf([&] { key_.Rebuild(kKeyName, source); }).code, 36);
  EXPECT_FALSE(disk_.Exists(kSortName));
  EXPECT_EQ(disk_.open_handles(), 0);
}

// Disk services that note, at each write of the key header, whether all that
// was written to the key file before it had reached the disk.
class HeaderWatch : public platform::FaultInjectingFileServices {
 public:
  explicit HeaderWatch(platform::MemoryFileServices& disk)
      : FaultInjectingFileServices(disk), disk_(disk) {}
  platform::DosError Create(const std::string& path, platform::FileHandle* handle) override {
    const platform::DosError e = FaultInjectingFileServices::Create(path, handle);
    // Only the key file's handle is kept, since the first run of the temporary file is also
    // written at offset 0.
    if (e.ok() && path == kKeyName) key_handle_ = *handle;
    return e;
  }
  platform::IoResult WriteAt(platform::FileHandle handle, std::uint64_t offset, const void* data,
                             std::size_t size) override {
    if (handle == key_handle_ && offset == 0) {
      ++headers;
      // Compared before the write is passed on, while the new header is not yet part of the
      // contents.
      if (disk_.DurableContents(kKeyName) != disk_.Contents(kKeyName)) ++early_headers;
    }
    return FaultInjectingFileServices::WriteAt(handle, offset, data, size);
  }
  int headers = 0;
  int early_headers = 0;

 private:
  platform::MemoryFileServices& disk_;
  platform::FileHandle key_handle_ = platform::kNoFile;
};

TEST_F(KeyRebuildTest, HeaderIsWrittenOnlyOverNodesOnTheDisk) {
  HeaderWatch watch(disk_);
  KeyFile key(watch, fatal_);
  ASSERT_TRUE(key.Create(kKeyName).ok());
  for (const int n : {0, 100, 5000}) {
    VectorSource source(Shuffled(n, 2));
    key.set_sort_budget(n == 5000 ? 800 : KeyFile::kDefaultSortBudget);
    key.Rebuild(kKeyName, source);
  }
  // One header from Create and one from each of the three rebuilds.
  EXPECT_EQ(watch.headers, 4);
  EXPECT_EQ(watch.early_headers, 0);
  EXPECT_EQ(disk_.DurableContents(kKeyName), Contents());
}

TEST_F(KeyRebuildTest, MemoryThatCannotBeHadStopsWithCode8) {
  class GreedySource : public KeySource {
   public:
    bool Next(std::int32_t* date, std::uint32_t* slot) override {
      // The source throws by itself, so memory does not really run out. By then 2000 pairs were
      // added and 19 runs of 100 lie in the temporary file.
      if (n_ == 2000) throw std::bad_alloc();
      *date = kBase + n_;
      *slot = ++n_;
      return true;
    }

   private:
    int n_ = 0;
  } source;
  key_.set_sort_budget(800);
  const quendaro::FatalError e = StopOf([&] { key_.Rebuild(kKeyName, source); });
  EXPECT_EQ(e.code, 8);
  // No DOS error is behind this stop, so the context is the name alone, without a code after it.
  EXPECT_EQ(e.context, kKeyName);
  EXPECT_FALSE(disk_.Exists(kSortName));
  EXPECT_EQ(disk_.open_handles(), 0);
}

TEST_F(KeyRebuildTest, KeyFileThatCannotBeCreatedStopsWithItsDosError) {
  disk_.SetDirectoryReadOnly(true);
  // The create fails before any record is read; RebuildIfCreated returns that error and Rebuild
  // turns it into the stop.
  const quendaro::FatalError e = StopOf([&] { Rebuild(Shuffled(10, 1)); });
  EXPECT_EQ(e.code, 5);
  EXPECT_EQ(e.context, kKeyName + " :5");
}

TEST(KeySortFileName, ReplacesTheExtension) {
  EXPECT_EQ(KeySortFileName("/a/b/QUENDARO.K01"), "/a/b/QUENDARO.KTP");
  EXPECT_EQ(KeySortFileName("/a.b/QUENDARO"), "/a.b/QUENDARO.KTP");
}

}  // namespace
}  // namespace storage
