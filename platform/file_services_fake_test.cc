/*
 * Tests the in-memory disk and the fault injector around it, since other tests can be no better
 * than these two. The first group works on the disk alone: sharing, refusals, the handle limit,
 * offsets, and what a kill or a power loss leaves behind. The second group drives the injector but
 * looks at the results on the disk underneath, where no fault interferes. Expected errors are
 * written as bare DOS numbers in both fields.
 */
#include "platform/file_services_fake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

const DosError kSharing = SharingViolation();

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
// the test goes on with kNoFile.
FileHandle MustOpen(FileServices& files, const std::string& path,
                    Access access = Access::kReadWrite, Sharing sharing = Sharing::kDenyWrite) {
  FileHandle handle = kNoFile;
  EXPECT_EQ(files.Open(path, access, sharing, &handle), DosError{}) << path;
  return handle;
}

// A failed ASSERT here leaves only this helper; the test that called it runs on.
void Write(FileServices& files, FileHandle handle, std::uint64_t offset, const std::string& text) {
  ASSERT_TRUE(files.WriteAt(handle, offset, text.data(), text.size()).ok());
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(MemoryFileServices, DenyWriteOpenExcludesEverySecondWriter) {
  MemoryFileServices disk;
  disk.SetContents("/disk/A", Bytes{1, 2, 3});
  FileHandle first = MustOpen(disk, "/disk/A");

  // Starts as a value other than kNoFile, so that the check below proves the refused open wrote to
  // it.
  FileHandle second = 99;
  EXPECT_EQ(disk.Open("/disk/A", Access::kReadWrite, Sharing::kDenyWrite, &second), kSharing);
  EXPECT_EQ(second, kNoFile);
  // Asking for compatibility mode does not help the newcomer: the first handle's denial decides.
  EXPECT_EQ(disk.Open("/disk/A", Access::kReadWrite, Sharing::kCompatibility, &second), kSharing);
  EXPECT_EQ(disk.Create("/disk/A", &second), kSharing);
  EXPECT_EQ(disk.Contents("/disk/A"), (Bytes{1, 2, 3})) << "a refused create truncated the file";

  // Reading alongside is allowed; a reader may not deny write to the writer.
  FileHandle reader = MustOpen(disk, "/disk/A", Access::kReadOnly, Sharing::kCompatibility);
  EXPECT_EQ(disk.Open("/disk/A", Access::kReadOnly, Sharing::kDenyWrite, &second), kSharing);
  // The refusal comes from the handle's read-only access, not from sharing.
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
  // A read-only directory forbids new names and deletions, but the file already in it can still be
  // opened and written.
  disk.SetDirectoryReadOnly(true);
  EXPECT_EQ(disk.Create("/disk/NEW", &handle), (DosError{5, 5}));
  EXPECT_FALSE(disk.Exists("/disk/NEW"));
  EXPECT_EQ(disk.Delete("/disk/W"), (DosError{5, 5}));
  FileHandle writable = MustOpen(disk, "/disk/W");
  Write(disk, writable, 0, "ok");
  EXPECT_EQ(Text(disk.Contents("/disk/W")), "ok");

  // No handle 1234 was given out, so both calls report an invalid handle.
  EXPECT_EQ(disk.ReadAt(1234, 0, &handle, 1).error, (DosError{6, 6}));
  EXPECT_EQ(disk.Close(1234), (DosError{6, 6}));
}

TEST(MemoryFileServices, LimitsOpenHandles) {
  MemoryFileServices disk;
  disk.SetMaxHandles(2);
  FileHandle a, b, c;
  ASSERT_TRUE(disk.Create("/disk/A", &a).ok());
  ASSERT_TRUE(disk.Create("/disk/B", &b).ok());
  // Two handles are open and the limit is 2. Closing one makes room for the same create.
  EXPECT_EQ(disk.Create("/disk/C", &c), (DosError{4, 4}));
  ASSERT_TRUE(disk.Close(a).ok());
  EXPECT_TRUE(disk.Create("/disk/C", &c).ok());
}

TEST(MemoryFileServices, ReadsAndWritesAtOffsets) {
  MemoryFileServices disk;
  FileHandle handle;
  ASSERT_TRUE(disk.Create(disk.FullPath("F"), &handle).ok());
  EXPECT_TRUE(disk.Exists("/disk/F"));
  Write(disk, handle, 3, "abc");
  // The file was empty, so writing at offset 3 left three zero bytes in front.
  EXPECT_EQ(disk.Contents("/disk/F"), (Bytes{0, 0, 0, 'a', 'b', 'c'}));

  char buffer[8] = {};
  IoResult read = disk.ReadAt(handle, 4, buffer, sizeof buffer);
  EXPECT_TRUE(read.ok());
  // The file has 6 bytes, so of the 8 asked for at offset 4 only 2 are there. At offset 100 there
  // are none, which is not an error.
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

// The two later writes are visible to a reader at once, but the power loss goes back to the last
// commit, in length as well as in content.
TEST(MemoryFileServices, PowerLossKeepsOnlyCommittedWrites) {
  MemoryFileServices disk;
  FileHandle handle;
  ASSERT_TRUE(disk.Create("/disk/F", &handle).ok());
  Write(disk, handle, 0, "saved");
  ASSERT_TRUE(disk.Commit(handle).ok());
  Write(disk, handle, 0, "LOST!");
  Write(disk, handle, 5, " and more");
  EXPECT_EQ(Text(disk.Contents("/disk/F")), "LOST! and more");
  EXPECT_EQ(Text(disk.DurableContents("/disk/F")), "saved");

  disk.PowerLoss();
  EXPECT_EQ(Text(disk.Contents("/disk/F")), "saved");
  EXPECT_EQ(disk.open_handles(), 0);
}

// The opposite of a power loss: the system still holds the written bytes, so no commit is needed
// for them to survive.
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
  // The length is 1436 bytes, so a write at 50 ends at 1486, within the 1536 bytes of the old
  // file; its size cannot change.
  const std::string new_text(3 * kSectorSize - 100, 'n');  // ends inside the third sector
  bool saw_mixed = false;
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
      // A piece must be old or new throughout; its first byte tells which.
      for (std::size_t i = begin; i < end; ++i) ASSERT_EQ(after[i], first) << seed << " " << i;
      new_pieces += first == 'n';
    }
    // Bytes 0-49 and those from 1486 on lie outside the write and stay old even when their sector
    // was written.
    EXPECT_EQ(after[0], 'o');
    EXPECT_EQ(after[1500], 'o');
    // Three pieces give 8 equally likely outcomes, 6 of them mixed, so 40 seeds should show at
    // least one. Without this check, a disk that kept all or nothing would pass.
    saw_mixed |= new_pieces == 1 || new_pieces == 2;
  }
  EXPECT_TRUE(saw_mixed);
}

// ---- Fault injection ----------------------------------------------------------

struct FaultCase {
  const char* name;
  FaultPlan plan;
  // The first error of the run; later calls are made all the same.
  DosError error;        // what the faulted call reports
  std::string contents;  // the file afterwards, as programs read it
  std::string durable;   // and after a power loss
};

// What the first four bytes read as when the write at 0 failed and the one at 4 succeeded.
const std::string kHole(4, '\0');

// Each case runs: create F, write "abcd" at 0, commit, write "WXYZ" at 4, commit.
TEST(FaultInjectingFileServices, EachFaultFailsItsCallAsADiskDoes) {
  // The calls are counted per kind, so {kWriteAt, 2} strikes the write of "WXYZ". In the
  // lost-commit case that text is visible but not durable. In the full-at-commit case the first
  // commit fails, yet the second one saves both writes. The last case names a file ending in "/G",
  // so F is spared.
  const FaultCase cases[] = {
      {"no fault", {FileCall::kOpen, 1, Fault::kIoError}, {}, "abcdWXYZ", "abcdWXYZ"},
      {"disk full", {FileCall::kWriteAt, 2, Fault::kDiskFull}, {39, 39}, "abcd", "abcd"},
      {"short write", {FileCall::kWriteAt, 2, Fault::kShortWrite}, {39, 39}, "abcdWX", "abcdWX"},
      {"write error",
       {FileCall::kWriteAt, 1, Fault::kIoError},
       {29, 29},
       kHole + "WXYZ",
       kHole + "WXYZ"},
      {"lost commit", {FileCall::kCommit, 2, Fault::kLostCommit}, {29, 29}, "abcdWXYZ", "abcd"},
      {"full at commit",
       {FileCall::kCommit, 1, Fault::kDiskFull},
       {39, 39},
       "abcdWXYZ",
       "abcdWXYZ"},
      {"sticky full disk", {FileCall::kWriteAt, 1, Fault::kDiskFull, true}, {39, 39}, "", ""},
      {"other file only",
       {FileCall::kWriteAt, 1, Fault::kDiskFull, true, "/G"},
       {},
       "abcdWXYZ",
       "abcdWXYZ"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileServices disk;
    FaultInjectingFileServices files(disk);
    files.Arm(c.plan);
    FileHandle handle;
    ASSERT_TRUE(files.Create("/disk/F", &handle).ok());
    DosError first_error;
    // Keeps the first error only, so that a good call later in the run cannot hide it.
    auto note = [&](DosError error) {
      if (first_error.ok()) first_error = error;
    };
    note(files.WriteAt(handle, 0, "abcd", 4).error);
    note(files.Commit(handle));
    IoResult second = files.WriteAt(handle, 4, "WXYZ", 4);
    note(second.error);
    // Half of the 4 bytes were stored, which is why the contents end in "WX".
    if (c.plan.fault == Fault::kShortWrite) {
      EXPECT_EQ(second.bytes, 2u);
    }
    note(files.Commit(handle));
    EXPECT_EQ(first_error, c.error);
    EXPECT_EQ(Text(disk.Contents("/disk/F")), c.contents);
    disk.PowerLoss();
    EXPECT_EQ(Text(disk.Contents("/disk/F")), c.durable);
  }
}

// Shows the way to test every call site: run the work once without a plan to count its calls, then
// fail a chosen call and expect its error to come out.
TEST(FaultInjectingFileServices, CountsCallsToFindEveryCallSite) {
  MemoryFileServices disk;
  FaultInjectingFileServices files(disk);
  // Stops at the first error and then leaves the handle open. The result of Close is ignored, so a
  // fault there would not show in the return value.
  auto work = [&] {
    FileHandle handle;
    DosError error = files.Create("/disk/F", &handle);
    if (!error.ok()) return error;
    char byte;
    if (!(error = files.ReadAt(handle, 0, &byte, 1).error).ok()) return error;
    for (int i = 0; i < 3; ++i) {
      if (!(error = files.WriteAt(handle, i, "x", 1).error).ok()) return error;
    }
    files.Close(handle);
    return files.Delete("/disk/F");
  };
  ASSERT_TRUE(work().ok());
  EXPECT_EQ(files.calls(FileCall::kCreate), 1);
  EXPECT_EQ(files.calls(FileCall::kWriteAt), 3);
  EXPECT_EQ(files.calls(FileCall::kClose), 1);

  const struct {
    FileCall call;
    DosError error;
  } sites[] = {{FileCall::kCreate, {31, 31}},
               {FileCall::kReadAt, {30, 30}},
               {FileCall::kWriteAt, {29, 29}},
               {FileCall::kDelete, {31, 31}}};
  for (const auto& site : sites) {
    SCOPED_TRACE(FileCallName(site.call));
    // Arming sets the counts back to zero, so 1 means the first such call of the coming run.
    files.Arm({site.call, 1, Fault::kIoError});
    EXPECT_EQ(work(), site.error);
    EXPECT_EQ(files.faults(), 1);
    // Clears away what the aborted run left, the open handle and the file, directly on the disk
    // where no fault applies. The delete may find no file, and its result does not matter.
    disk.Kill();
    disk.Delete("/disk/F");
  }
}

TEST(FaultInjectingFileServices, FullDiskStillLetsFilesBeOverwritten) {
  MemoryFileServices disk;
  FaultInjectingFileServices files(disk);
  FileHandle handle;
  ASSERT_TRUE(files.Create("/disk/F", &handle).ok());
  Write(files, handle, 0, "abcd");
  // The plan has to be sticky: the first write counts as the nth but is let through, so the fault
  // must still hold for the second.
  FaultPlan plan(FileCall::kWriteAt, 1, Fault::kDiskFull, true);
  plan.growing_only = true;
  files.Arm(plan);
  // Bytes 1-2 lie within the 4-byte file. The next write would end at 5 and is refused whole, so
  // the file stays "aXYd" and a single fault is counted.
  EXPECT_TRUE(files.WriteAt(handle, 1, "XY", 2).ok());
  EXPECT_EQ(files.WriteAt(handle, 3, "ZZ", 2).error, (DosError{39, 39}));
  EXPECT_EQ(files.faults(), 1);
  EXPECT_EQ(Text(disk.Contents("/disk/F")), "aXYd");
}

TEST(FaultInjectingFileServices, FailingCloseStillGivesTheHandleBack) {
  MemoryFileServices disk;
  FaultInjectingFileServices files(disk);
  files.Arm({FileCall::kClose, 1, Fault::kIoError});
  FileHandle handle;
  ASSERT_TRUE(files.Create("/disk/F", &handle).ok());
  EXPECT_EQ(files.Close(handle), (DosError{31, 31}));
  EXPECT_EQ(disk.open_handles(), 0);
}

// The create comes before the cut is set and does not use up the allowance; the write and the
// commit do.
TEST(FaultInjectingFileServices, CutPowerStopsEveryCallAfterTheLastGoodOne) {
  MemoryFileServices disk;
  FaultInjectingFileServices files(disk);
  FileHandle handle;
  ASSERT_TRUE(files.Create("/disk/F", &handle).ok());
  files.CutPowerAfter(2);
  EXPECT_TRUE(files.WriteAt(handle, 0, "ab", 2).ok());
  EXPECT_TRUE(files.Commit(handle).ok());
  // Both allowed calls are used up, but the cut shows only once a call has been refused.
  EXPECT_FALSE(files.power_cut());
  EXPECT_EQ(files.WriteAt(handle, 2, "cd", 2).error, (DosError{31, 31}));
  EXPECT_EQ(files.Commit(handle), (DosError{31, 31}));
  EXPECT_EQ(files.Close(handle), (DosError{31, 31}));
  EXPECT_TRUE(files.power_cut());
  EXPECT_EQ(Text(disk.Contents("/disk/F")), "ab");
  files.Disarm();
  // The close refused during the cut did not reach the disk, so the handle is still open and can
  // be closed now.
  EXPECT_TRUE(files.Close(handle).ok());
}

}  // namespace
}  // namespace platform
