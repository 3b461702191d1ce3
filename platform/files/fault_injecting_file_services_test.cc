/*
 * Drives the fault-injecting wrapper over a memory disk and checks both what the caller is told
 * and what the disk then holds. The calls under test go through `files`, where a plan can fail
 * them, while contents and open handles are read from `disk` itself, which no plan touches. Counts
 * run from the moment a plan is armed, so calls made before Arm do not use up its nth.
 */
#include "platform/files/fault_injecting_file_services.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/files/memory_file_services.h"

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Write(FileServices& files, FileHandle handle, std::uint64_t offset, const std::string& text) {
  ASSERT_TRUE(files.WriteAt(handle, offset, text.data(), text.size()).ok());
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct FaultCase {
  const char* name;
  FaultPlan plan;
  DosError error;        // what the faulted call reports
  std::string contents;  // the file afterwards, as programs read it
  std::string durable;   // and after a power loss
};

// Bytes 0 to 3 when the first write failed and the second landed at offset 4: the gap reads as
// zeros.
const std::string kHole(4, '\0');

// Each case runs: create F, write "abcd" at 0, commit, write "WXYZ" at 4, commit.
TEST(FaultInjectingFileServices, EachFaultFailsItsCallAsADiskDoes) {
  // The run makes two writes and two commits, so nth picks the first or the second of them. The
  // "no fault" plan names kOpen, which the run never calls, so it never fires. In "full at commit"
  // the second commit passes and makes all eight bytes durable, so only the error shows.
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
    // Keeps the first failure only, so that the commits that pass after a failed write do not wipe
    // its error.
    auto note = [&](DosError error) {
      if (first_error.ok()) first_error = error;
    };
    note(files.WriteAt(handle, 0, "abcd", 4).error);
    note(files.Commit(handle));
    IoResult second = files.WriteAt(handle, 4, "WXYZ", 4);
    note(second.error);
    // Half of the four bytes asked for is stored, which leaves "abcdWX".
    if (c.plan.fault == Fault::kShortWrite) {
      EXPECT_EQ(second.bytes, 2u);
    }
    note(files.Commit(handle));
    EXPECT_EQ(first_error, c.error);
    EXPECT_EQ(Text(disk.Contents("/disk/F")), c.contents);
    // Drops what no commit made durable: after the lost second commit "WXYZ" goes and "abcd"
    // stays.
    disk.PowerLoss();
    EXPECT_EQ(Text(disk.Contents("/disk/F")), c.durable);
  }
}

TEST(FaultInjectingFileServices, CountsCallsToFindEveryCallSite) {
  MemoryFileServices disk;
  FaultInjectingFileServices files(disk);
  // Stops at the first error, so a run that fails after Create leaves its handle open and its file
  // in place.
  auto work = [&] {
    FileHandle handle;
    DosError error = files.Create("/disk/F", &handle);
    if (!error.ok()) return error;
    char byte;
    // The file is still empty: a read that gets no bytes is not an error.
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
    files.Arm({site.call, 1, Fault::kIoError});
    EXPECT_EQ(work(), site.error);
    // One fault in each round, not a running total: Arm starts this count afresh too.
    EXPECT_EQ(files.faults(), 1);
    // Clears up after the run that was cut short, on the disk itself, so that no plan can fail it.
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
  FaultPlan plan(FileCall::kWriteAt, 1, Fault::kDiskFull, true);
  plan.growing_only = true;
  files.Arm(plan);
  // Ends at byte 3 of a 4-byte file, so it passes. The next write would end at byte 5 and is
  // refused whole, which leaves the "d" at offset 3.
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
  // The caller hears of the failure, yet the disk beneath has let the handle go.
  EXPECT_EQ(files.Close(handle), (DosError{31, 31}));
  EXPECT_EQ(disk.open_handles(), 0);
}

TEST(FaultInjectingFileServices, CutPowerStopsEveryCallAfterTheLastGoodOne) {
  MemoryFileServices disk;
  FaultInjectingFileServices files(disk);
  FileHandle handle;
  ASSERT_TRUE(files.Create("/disk/F", &handle).ok());
  // Counted from here, so the Create above is not one of the two: the write and the commit use
  // them up.
  files.CutPowerAfter(2);
  EXPECT_TRUE(files.WriteAt(handle, 0, "ab", 2).ok());
  EXPECT_TRUE(files.Commit(handle).ok());
  // Still false with no calls left: it turns true when a call meets the dead disk, not when the
  // last good one returns.
  EXPECT_FALSE(files.power_cut());
  // A dead disk gives 31 for writes and commits too, where a planned kIoError gives 29.
  EXPECT_EQ(files.WriteAt(handle, 2, "cd", 2).error, (DosError{31, 31}));
  EXPECT_EQ(files.Commit(handle), (DosError{31, 31}));
  EXPECT_EQ(files.Close(handle), (DosError{31, 31}));
  EXPECT_TRUE(files.power_cut());
  EXPECT_EQ(Text(disk.Contents("/disk/F")), "ab");
  files.Disarm();
  // The close on the dead disk reached nothing, so the handle is still open and closes now.
  EXPECT_TRUE(files.Close(handle).ok());
}

}  // namespace
}  // namespace platform
