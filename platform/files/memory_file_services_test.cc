/*
 * Runs the in-memory disk through its sharing rules, refusals, handle limit, offset arithmetic and
 * the two kinds of crash. The tests set files up with SetContents or Create, act through handles,
 * and then look at the disk from outside with Contents or DurableContents. Each test builds its
 * own disk, so no state passes between them.
 */
#include "platform/files/memory_file_services.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/files/dos_errors.h"

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

const DosError kSharing = SharingViolation();

// A failed open is recorded but does not stop the test, which goes on with kNoFile as its handle.
// The defaults ask for the strictest open, writing while denying other writers.
FileHandle MustOpen(FileServices& files, const std::string& path,
                    Access access = Access::kReadWrite, Sharing sharing = Sharing::kDenyWrite) {
  FileHandle handle = kNoFile;
  EXPECT_EQ(files.Open(path, access, sharing, &handle), DosError{}) << path;
  return handle;
}

// The ASSERT leaves only this helper when it fails; the calling test carries on.
void Write(FileServices& files, FileHandle handle, std::uint64_t offset, const std::string& text) {
  ASSERT_TRUE(files.WriteAt(handle, offset, text.data(), text.size()).ok());
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(MemoryFileServices, DenyWriteOpenExcludesEverySecondWriter) {
  MemoryFileServices disk;
  disk.SetContents("/disk/A", Bytes{1, 2, 3});
  FileHandle first = MustOpen(disk, "/disk/A");

  // Starting from 99 lets the check below show that a refused open sets the handle to kNoFile.
  FileHandle second = 99;
  EXPECT_EQ(disk.Open("/disk/A", Access::kReadWrite, Sharing::kDenyWrite, &second), kSharing);
  EXPECT_EQ(second, kNoFile);
  // Asking for no denial of its own does not help the second writer, because the first handle
  // still denies writing.
  EXPECT_EQ(disk.Open("/disk/A", Access::kReadWrite, Sharing::kCompatibility, &second), kSharing);
  EXPECT_EQ(disk.Create("/disk/A", &second), kSharing);
  EXPECT_EQ(disk.Contents("/disk/A"), (Bytes{1, 2, 3})) << "a refused create truncated the file";

  // Reading alongside is allowed; a reader may not deny write to the writer.
  FileHandle reader = MustOpen(disk, "/disk/A", Access::kReadOnly, Sharing::kCompatibility);
  // Here the refusal comes from the first handle's write access, though the new open only wants to
  // read.
  EXPECT_EQ(disk.Open("/disk/A", Access::kReadOnly, Sharing::kDenyWrite, &second), kSharing);
  EXPECT_EQ(disk.WriteAt(reader, 0, "x", 1).error, (DosError{5, 5}));

  // A killed holder gives its lock back.
  disk.Kill();
  EXPECT_EQ(disk.open_handles(), 0);
  MustOpen(disk, "/disk/A");
  (void)first;
}

TEST(MemoryFileServices, RefusesWhatTheDiskForbids) {
  MemoryFileServices disk;
  FileHandle handle = kNoFile;
  EXPECT_EQ(disk.Open("/disk/NONE", Access::kReadOnly, Sharing::kCompatibility, &handle),
            (DosError{2, 2}));
  EXPECT_EQ(disk.Delete("/disk/NONE"), (DosError{2, 2}));

  disk.SetContents("/disk/RO", Bytes{7});
  disk.SetReadOnly("/disk/RO", true);
  EXPECT_EQ(disk.Open("/disk/RO", Access::kReadWrite, Sharing::kDenyWrite, &handle),
            (DosError{5, 5}));
  EXPECT_EQ(disk.Create("/disk/RO", &handle), (DosError{5, 5}));
  EXPECT_EQ(disk.Delete("/disk/RO"), (DosError{5, 5}));
  MustOpen(disk, "/disk/RO", Access::kReadOnly, Sharing::kCompatibility);

  disk.SetContents("/disk/W", Bytes{});
  disk.SetDirectoryReadOnly(true);
  EXPECT_EQ(disk.Create("/disk/NEW", &handle), (DosError{5, 5}));
  EXPECT_FALSE(disk.Exists("/disk/NEW"));
  EXPECT_EQ(disk.Delete("/disk/W"), (DosError{5, 5}));
  // The read-only directory guards names and not contents, so a file already in it still opens for
  // writing.
  FileHandle writable = MustOpen(disk, "/disk/W");
  Write(disk, writable, 0, "ok");
  EXPECT_EQ(Text(disk.Contents("/disk/W")), "ok");

  // Handle numbers count up from 5 and none was given out on this disk beyond a few, so 1234 is
  // unknown.
  EXPECT_EQ(disk.ReadAt(1234, 0, &handle, 1).error, (DosError{6, 6}));
  EXPECT_EQ(disk.Close(1234), (DosError{6, 6}));
}

TEST(MemoryFileServices, LimitsOpenHandles) {
  MemoryFileServices disk;
  disk.SetMaxHandles(2);
  FileHandle a, b, c;
  ASSERT_TRUE(disk.Create("/disk/A", &a).ok());
  ASSERT_TRUE(disk.Create("/disk/B", &b).ok());
  EXPECT_EQ(disk.Create("/disk/C", &c), (DosError{4, 4}));
  // The limit counts handles open now and not handles ever issued, so one close makes room for the
  // third file.
  ASSERT_TRUE(disk.Close(a).ok());
  EXPECT_TRUE(disk.Create("/disk/C", &c).ok());
}

TEST(MemoryFileServices, ReadsAndWritesAtOffsets) {
  MemoryFileServices disk;
  FileHandle handle;
  ASSERT_TRUE(disk.Create(disk.FullPath("F"), &handle).ok());
  EXPECT_TRUE(disk.Exists("/disk/F"));
  Write(disk, handle, 3, "abc");
  EXPECT_EQ(disk.Contents("/disk/F"), (Bytes{0, 0, 0, 'a', 'b', 'c'}));

  char buffer[8] = {};
  // The file is 6 bytes long, so a read of 8 from offset 4 stops after 2.
  IoResult read = disk.ReadAt(handle, 4, buffer, sizeof buffer);
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(read.bytes, 2u);
  EXPECT_EQ(std::string(buffer, 2), "bc");
  EXPECT_EQ(disk.ReadAt(handle, 100, buffer, 1).bytes, 0u);

  std::uint64_t size = 0;
  ASSERT_TRUE(disk.Size(handle, &size).ok());
  EXPECT_EQ(size, 6u);

  // A deleted file's open handle still reads it; the name is gone.
  ASSERT_TRUE(disk.Delete("/disk/F").ok());
  EXPECT_FALSE(disk.Exists("/disk/F"));
  EXPECT_EQ(disk.ReadAt(handle, 3, buffer, 3).bytes, 3u);
}

TEST(MemoryFileServices, PowerLossKeepsOnlyCommittedWrites) {
  MemoryFileServices disk;
  FileHandle handle;
  ASSERT_TRUE(disk.Create("/disk/F", &handle).ok());
  Write(disk, handle, 0, "saved");
  ASSERT_TRUE(disk.Commit(handle).ok());
  // Five characters cover "saved" exactly and the next write starts at offset 5, so the visible
  // text grows to 14 characters while the durable copy stays at 5.
  Write(disk, handle, 0, "LOST!");
  Write(disk, handle, 5, " and more");
  EXPECT_EQ(Text(disk.Contents("/disk/F")), "LOST! and more");
  EXPECT_EQ(Text(disk.DurableContents("/disk/F")), "saved");

  disk.PowerLoss();
  EXPECT_EQ(Text(disk.Contents("/disk/F")), "saved");
  EXPECT_EQ(disk.open_handles(), 0);
}

TEST(MemoryFileServices, KilledProgramLosesNothingItWrote) {
  MemoryFileServices disk;
  FileHandle handle;
  ASSERT_TRUE(disk.Create("/disk/F", &handle).ok());
  Write(disk, handle, 0, "never committed");
  disk.Kill();
  EXPECT_EQ(Text(disk.Contents("/disk/F")), "never committed");
}

TEST(MemoryFileServices, TornPowerLossLeavesEachSectorOldOrNew) {
  const Bytes old_bytes(3 * kSectorSize, 'o');
  // The length is 3 * 512 - 100 = 1436 bytes; written at offset 50 it stops at 1486, inside the
  // old 1536, so the file's size cannot change whichever pieces survive.
  const std::string new_text(3 * kSectorSize - 100, 'n');  // ends inside the third sector
  bool saw_mixed = false;
  // A fixed seed gives the same outcome on every run. Several are tried because a single one may
  // keep all three pieces or none, which would not show a torn write.
  for (unsigned seed = 0; seed < 40; ++seed) {
    MemoryFileServices disk;
    disk.SetContents("/disk/F", old_bytes);
    FileHandle handle = MustOpen(disk, "/disk/F");
    Write(disk, handle, 50, new_text);
    std::mt19937 random(seed);
    disk.PowerLoss(random);

    Bytes after = disk.Contents("/disk/F");
    ASSERT_EQ(after.size(), old_bytes.size());
    int new_pieces = 0;
    // The write touches sectors in pieces [50,512) [512,1024) [1024,1486).
    const std::pair<std::size_t, std::size_t> pieces[] = {{50, 512}, {512, 1024}, {1024, 1486}};
    for (auto [begin, end] : pieces) {
      const std::uint8_t first = after[begin];
      ASSERT_TRUE(first == 'o' || first == 'n');
      // The first byte of a piece stands for the rest: a mixture inside one piece would mean that
      // a sector was split.
      for (std::size_t i = begin; i < end; ++i) ASSERT_EQ(after[i], first) << seed << " " << i;
      new_pieces += first == 'n';
    }
    // Bytes 0 and 1500 lie just outside the written range, though in sectors it touches, and must
    // stay old even when those sectors' pieces land.
    EXPECT_EQ(after[0], 'o');
    EXPECT_EQ(after[1500], 'o');
    saw_mixed |= new_pieces == 1 || new_pieces == 2;
  }
  EXPECT_TRUE(saw_mixed);
}

}  // namespace
}  // namespace platform
