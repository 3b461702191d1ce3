/*
 * Drives a MemoFile over an in-memory disk and checks both what it returns and the raw bytes it
 * leaves there. The fixture creates and opens an empty memo file before a test starts; tests that
 * need damage close it, patch a copy of the bytes, put them back with SetContents and reopen. A
 * fatal stop arrives as the exception FatalStopped, so a test can still look at the disk after
 * one. Block numbers in the expectations follow from the order of the writes and frees before
 * them, so changing one step can shift the numbers in later ones.
 */
#include "storage/memo_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/files/fault_injecting_file_services.h"
#include "platform/files/memory_file_services.h"
#include "shell/fatal.h"
#include "storage/remark_check.h"
#include "storage/storage_testing.h"

namespace storage {
namespace {

using testing::ByteImage;
using testing::Bytes;
using testing::Remark;
using testing::Slice;
using testing::U32At;

const std::string kMemoName = "/disk/QUENDARO.MEM";

// Block n of a memo file: next, then the text padded with zero bytes.
Bytes Block(std::uint32_t next, std::string_view text) {
  return ByteImage().u32(next).text(text, 252, '\0');
}
Bytes Header(std::uint32_t free_list) { return ByteImage().u16(0x334D).u32(free_list); }

class MemoFileTest : public ::testing::Test {
 protected:
  // Create leaves the file closed again, so it has to be opened before a test can write remarks.
  void SetUp() override {
    ASSERT_TRUE(memo_.Create(kMemoName).ok());
    Reopen();
  }
  void Reopen() {
    ASSERT_TRUE(
        memo_.Open(kMemoName, platform::Access::kReadWrite, platform::Sharing::kDenyWrite).ok());
  }
  Bytes Disk() const { return disk_.Contents(kMemoName); }
  // Blocks count from 1, so n must not be 0; block 3 starts at 6 + 2 * 256 = 518.
  Bytes BlockOnDisk(std::uint32_t n) const { return Slice(Disk(), 6 + (n - 1) * 256, 256); }

  // The declaration order matters: memo_ keeps references to disk_ and fatal_, so it must be
  // constructed after them and destroyed before them.
  platform::MemoryFileServices disk_;
  quendaro::ThrowingFatalStop fatal_;
  MemoFile memo_{disk_, fatal_};
};

TEST_F(MemoFileTest, NewFileIsTheSixByteHeader) {
  EXPECT_EQ(Disk(), (Bytes{0x4D, 0x33, 0, 0, 0, 0}));
}

TEST_F(MemoFileTest, RemarksTakeOneBlockPer252StoredCharacters) {
  struct Case {
    std::size_t length;
    std::uint32_t blocks;
  };
  // 0: nothing stored; 252 fills a block without a zero byte; 253 spills one
  // character into a second block; 300 keeps 75 trailing spaces out.
  const Case kCases[] = {{0, 0}, {1, 1}, {252, 1}, {253, 2}, {300, 2}, {375, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    // A new file for each length makes the block numbers start at 1 again, which the expected
    // links below rely on.
    ASSERT_TRUE(memo_.Create(kMemoName).ok());
    Reopen();
    const std::string remark = Remark(c.length);
    const std::uint32_t first = memo_.WriteRemark(remark);
    ByteImage expected;
    expected.bytes(Header(0));
    if (c.blocks == 1) expected.bytes(Block(0, remark.substr(0, c.length)));
    // With an empty free list the two blocks are appended side by side, so block 1 links to 2. For
    // length 300 the second block holds 300 - 252 = 48 characters and 204 zero bytes.
    if (c.blocks == 2) {
      expected.bytes(Block(2, remark.substr(0, 252)));
      expected.bytes(Block(0, remark.substr(252, c.length - 252)));
    }
    EXPECT_EQ(first, c.blocks == 0 ? 0u : 1u);
    EXPECT_EQ(Disk(), expected.get());
    // The remark comes back at its full width of 375, trailing spaces included, although these
    // were not stored. For length 0 this reads chain 0, which is all spaces.
    EXPECT_EQ(memo_.ReadRemark(first, 375), remark);
  }
}

TEST_F(MemoFileTest, ShortenedRemarkFreesItsTailWhichTheNextNewRemarkReuses) {
  const std::uint32_t a = memo_.WriteRemark(Remark(375, 'a'));  // blocks 1, 2
  const std::uint32_t b = memo_.WriteRemark(Remark(10, 'b'));   // block 3
  ASSERT_EQ(b, 3u);
  // 100 characters need only the first block of the chain 1 -> 2, so block 1 becomes the last one
  // (next 0) and block 2 becomes the head of the free list.
  EXPECT_EQ(memo_.RewriteRemark(a, Remark(100, 'A')), 1u);
  EXPECT_EQ(Slice(Disk(), 0, 6), Header(2));
  EXPECT_EQ(BlockOnDisk(1), Block(0, Remark(100, 'A').substr(0, 100)));
  EXPECT_EQ(U32At(BlockOnDisk(2), 0), 0u) << "the freed block ends the free list";
  const std::size_t size = Disk().size();

  // Taking block 2 moves the list head on to that block's own next, which is 0, so the header
  // shows an empty list again.
  EXPECT_EQ(memo_.WriteRemark(Remark(5, 'c')), 2u);
  EXPECT_EQ(Disk().size(), size) << "a free block is used before the file grows";
  EXPECT_EQ(Slice(Disk(), 0, 6), Header(0));
  EXPECT_EQ(BlockOnDisk(2), Block(0, "cdefg"));
}

TEST_F(MemoFileTest, LengthenedRemarkAppendsLinkedBlocksEvenWithAFreeList) {
  const std::uint32_t a = memo_.WriteRemark(Remark(100, 'a'));  // block 1
  const std::uint32_t b = memo_.WriteRemark(Remark(10, 'b'));   // block 2
  memo_.FreeChain(b);
  ASSERT_EQ(Slice(Disk(), 0, 6), Header(2));
  const std::string longer = Remark(375, 'x');
  // The text grows from one block to two. Block 2 is free, yet the new block is number 3 at the
  // end of the file, and block 1 links to it.
  EXPECT_EQ(memo_.RewriteRemark(a, longer), 1u);
  EXPECT_EQ(Slice(Disk(), 0, 6), Header(2)) << "the free list is not touched";
  EXPECT_EQ(BlockOnDisk(1), Block(3, longer.substr(0, 252)));
  EXPECT_EQ(BlockOnDisk(3), Block(0, longer.substr(252)));
  EXPECT_EQ(memo_.ReadRemark(1, 375), longer);
}

TEST_F(MemoFileTest, FreeingAChainPutsEachBlockOnTheFreeListKeepingItsText) {
  const std::string remark = Remark(375);
  const std::uint32_t first = memo_.WriteRemark(remark);
  memo_.FreeChain(first);
  // Block 1 went first, so block 2 heads the list and points to it.
  EXPECT_EQ(Disk(), ByteImage()
                        .bytes(Header(2))
                        .bytes(Block(0, remark.substr(0, 252)))
                        .bytes(Block(1, remark.substr(252)))
                        .get());
  // The next remark of two blocks takes them back in list order.
  const std::string again = Remark(260, 'k');
  // Blocks are taken from the head of the list, 2 and then 1, so the chain runs backwards through
  // the file: block 2 holds the first 252 characters and block 1 the remaining 8.
  EXPECT_EQ(memo_.WriteRemark(again), 2u);
  EXPECT_EQ(Disk(), ByteImage()
                        .bytes(Header(0))
                        .bytes(Block(0, again.substr(252, 8)))
                        .bytes(Block(1, again.substr(0, 252)))
                        .get());
}

// A power cut at any moment of freeing a chain, with each sector of the
// writes under way reaching the disk or not: the free list found afterwards
// never runs in a circle (a freed block may at worst be left unused).
TEST(MemoFilePowerCut, FreeListNeverRunsInACircle) {
  // Each pair of cut point and seed is a trial on a disk of its own; the trace names both, so a
  // failing trial can be repeated.
  for (int calls = 0; calls < 16; ++calls) {
    for (unsigned seed = 0; seed < 40; ++seed) {
      SCOPED_TRACE(::testing::Message() << "cut after " << calls << " calls, seed " << seed);
      platform::MemoryFileServices disk;
      quendaro::ThrowingFatalStop fatal;
      platform::FaultInjectingFileServices cut(disk);
      {
        // The set-up writes to the disk directly, not through the fault injector, so it always
        // completes and all trials start from the same four blocks.
        MemoFile setup(disk, fatal);
        ASSERT_TRUE(setup.Create(kMemoName).ok());
        ASSERT_TRUE(setup.Open(kMemoName, platform::Access::kReadWrite,
                               platform::Sharing::kDenyWrite).ok());
        setup.FreeChain(setup.WriteRemark(Remark(375, 'a')));  // blocks 1, 2 free
        setup.WriteRemark(Remark(375, 'b'));                   // takes them back
        setup.WriteRemark(Remark(375, 'c'));                   // blocks 3, 4
        setup.Close();
      }
      MemoFile memo(cut, fatal);
      ASSERT_TRUE(
          memo.Open(kMemoName, platform::Access::kReadWrite, platform::Sharing::kDenyWrite).ok());
      // Armed only after the open, so that the cut falls within the two frees below or after them.
      cut.CutPowerAfter(calls);
      try {
        memo.FreeChain(3);
        memo.FreeChain(1);
      } catch (const quendaro::FatalStopped&) {
        // the dead disk stops the program; what reached the platter counts
      }
      // The seed decides which of the writes still under way reach the disk, so one cut point is
      // tried with many mixtures of old and new sectors.
      std::mt19937 random(seed);
      disk.PowerLoss(random);
      const Bytes after = disk.DurableContents(kMemoName);
      // Freeing never lengthens the file: four blocks make 6 + 4 * 256 = 1030 bytes, and (1030 -
      // 6) / 256 gives 4 back. The vector below has one entry more because blocks count from 1.
      const std::uint32_t blocks = static_cast<std::uint32_t>((after.size() - 6) / 256);
      std::vector<bool> seen(blocks + 1, false);
      // Follows the list from the head at offset 2 through each block's next. Since a block seen
      // twice fails the test, the walk ends after at most `blocks` steps even on a circular list.
      for (std::uint32_t n = U32At(Slice(after, 2, 4), 0); n != 0;
           n = U32At(Slice(after, 6 + (n - 1) * 256, 4), 0)) {
        // This check must come first: n is used as an index into `seen` and then as a file
        // position.
        ASSERT_LE(n, blocks) << "the free list leads past the end of the file";
        ASSERT_FALSE(seen[n]) << "the free list runs in a circle at block " << n;
        seen[n] = true;
      }
    }
  }
}

TEST_F(MemoFileTest, LastFreeBlockPointsToTheBlockThatIsAppendedAfterIt) {
  memo_.FreeChain(memo_.WriteRemark(Remark(10)));  // block 1 free
  const std::string remark = Remark(375, 'm');
  // The free list supplies block 1 and is then empty, so the second block is appended as number 2
  // and block 1 must link to a block that did not exist before.
  EXPECT_EQ(memo_.WriteRemark(remark), 1u);
  EXPECT_EQ(BlockOnDisk(1), Block(2, remark.substr(0, 252)));
  EXPECT_EQ(BlockOnDisk(2), Block(0, remark.substr(252)));
  EXPECT_EQ(Slice(Disk(), 0, 6), Header(0));
}

TEST_F(MemoFileTest, RewriteToEqualLengthOverwritesInPlace) {
  const std::uint32_t first = memo_.WriteRemark(Remark(300, 'a'));
  // Equal here means equal in blocks: 300 and 260 characters both take two. The second block goes
  // from 48 characters to 8, and the rest of its old text must become zero bytes.
  const std::string other = Remark(260, 'q');
  EXPECT_EQ(memo_.RewriteRemark(first, other), first);
  EXPECT_EQ(Disk(), ByteImage()
                        .bytes(Header(0))
                        .bytes(Block(2, other.substr(0, 252)))
                        .bytes(Block(0, other.substr(252, 8)))
                        .get());
}

TEST_F(MemoFileTest, OpenRefusesAShortOrForeignHeaderWithCode60) {
  memo_.Close();
  // The first has the right signature but is one byte short, the second is long enough but starts
  // with 4D 34, and the third is short with a byte that is not zero, which sets it apart from the
  // cases with code 2 below.
  const Bytes kBad[] = {{0x4D, 0x33, 0, 0, 0}, {0x4D, 0x34, 0, 0, 0, 0}, {0, 0, 1}};
  for (const Bytes& bytes : kBad) {
    disk_.SetContents(kMemoName, bytes);
    FileResult result =
        memo_.Open(kMemoName, platform::Access::kReadWrite, platform::Sharing::kDenyWrite);
    EXPECT_EQ(result.code, 60);
    EXPECT_FALSE(memo_.IsOpen());
  }
  // A file that never got its header (creating the set cut off) counts as missing.
  for (const Bytes& bytes : {Bytes{}, Bytes{0, 0, 0}, Bytes(6, 0)}) {
    disk_.SetContents(kMemoName, bytes);
    EXPECT_EQ(
        memo_.Open(kMemoName, platform::Access::kReadWrite, platform::Sharing::kDenyWrite).code,
        2);
    EXPECT_FALSE(memo_.IsOpen());
  }
  EXPECT_EQ(memo_.Open("/disk/NONE.MEM", platform::Access::kReadWrite,
                       platform::Sharing::kDenyWrite)
                .code,
            2);
}

// Runs `call`, which must end in a fatal stop, and returns the code of that stop. The rfind from
// position 0 tests that the context begins with the memo file's name. When nothing is thrown, the
// test fails and 0 comes back.
int FatalCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const quendaro::FatalStopped& stopped) {
    EXPECT_EQ(stopped.error.context.rfind(kMemoName, 0), 0u) << stopped.error.context;
    return stopped.error.code;
  }
  ADD_FAILURE() << "the program did not stop";
  return 0;
}

TEST_F(MemoFileTest, DamagedChainsStopTheProgramWithoutLooping) {
  const std::string remark = Remark(375);
  memo_.WriteRemark(remark);  // blocks 1 -> 2
  memo_.Close();
  Bytes disk = Disk();
  // Block 2 points back to block 1: the chain runs in a circle.
  disk[6 + 256] = 1;
  disk_.SetContents(kMemoName, disk);
  Reopen();
  // 375 characters are complete after two blocks, so block 2's bad link is not followed. FreeChain
  // has to walk to the chain's end and therefore meets the circle.
  EXPECT_EQ(memo_.ReadRemark(1, 375), remark) << "a remark reads no more blocks than it needs";
  EXPECT_EQ(FatalCode([&] { memo_.FreeChain(1); }), 60);
  EXPECT_EQ(FatalCode([&] { memo_.ReadRemark(3, 375); }), 60) << "block beyond the file";
  // The largest block number there is; its offset does not fit in 32 bits, so it must be refused
  // as out of range and not wrap round into the file.
  EXPECT_EQ(FatalCode([&] { memo_.ReadRemark(0xFFFFFFFF, 375); }), 60);
  EXPECT_EQ(FatalCode([&] { memo_.RewriteRemark(1, Remark(375, 'z')); }), 60);
  EXPECT_EQ(Disk(), disk) << "damage is found before anything is written";
}

TEST_F(MemoFileTest, FreeListRunningInACircleStopsTheProgram) {
  memo_.WriteRemark(Remark(375));  // blocks 1 -> 2
  memo_.Close();
  Bytes disk = Disk();
  disk[2] = 1;            // free list head block 1
  disk[6 + 256] = 1;      // block 2 -> 1
  disk[6] = 1;            // block 1 -> 1
  disk_.SetContents(kMemoName, disk);
  Reopen();
  // The remark needs two blocks, and block 1 names itself as the next free one, so the same block
  // would be handed out twice.
  EXPECT_EQ(FatalCode([&] { memo_.WriteRemark(Remark(375, 'x')); }), 60);
}

// With the records' links known, blocks that a remark in use holds are never
// handed out or freed for another: each damage below stops the change before
// a byte is written, and the owners follow the changes that do go through.
TEST_F(MemoFileTest, BlocksOfRemarksInUseAreNeverHandedOutOrFreedForAnother) {
  const std::uint32_t a = memo_.WriteRemark(Remark(375, 'a'));  // blocks 1 -> 2
  const std::uint32_t b = memo_.WriteRemark(Remark(10, 'b'));   // block 3
  const std::uint32_t c = memo_.WriteRemark(Remark(10, 'c'));   // block 4
  memo_.FreeChain(c);                                           // block 4 free
  memo_.Close();
  const Bytes sound = Disk();
  std::vector<std::uint32_t> links = {a, b};
  // Puts the given bytes on the disk, reopens the file and sets a link source that reads `links`
  // by reference, so it reports whatever the vector holds when it is called.
  auto with_links = [&](const Bytes& disk) {
    disk_.SetContents(kMemoName, disk);
    Reopen();
    memo_.set_link_source([&](const std::function<void(std::uint32_t)>& visit) {
      for (std::uint32_t link : links) visit(link);
    });
  };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::function<void()> change;
  };
  // Block n's next starts at 6 + (n - 1) * 256, so the patches change the list head from 4 to 2,
  // then the links of block 4 to 3, block 2 to 3 and block 3 to 2. The second case needs 375
  // characters, because only a second block makes the change follow block 4's link.
  const Case kCases[] = {
      {"free list into a remark's second block", [](Bytes& d) { d[2] = 2; },
       [&] { memo_.WriteRemark(Remark(10, 'x')); }},
      {"free list leads on into a remark", [](Bytes& d) { d[6 + 3 * 256] = 3; },
       [&] { memo_.WriteRemark(Remark(375, 'x')); }},
      {"chain to free runs into another remark", [](Bytes& d) { d[6 + 256] = 3; },
       [&] { memo_.FreeChain(a); }},
      {"chain to free is a free block", [](Bytes&) {}, [&] { memo_.FreeChain(4); }},
      {"two remarks share a block", [](Bytes& d) { d[6 + 2 * 256] = 2; },
       [&] { memo_.CheckChainToFree(b); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = sound;
    c.damage(damaged);
    with_links(damaged);
    EXPECT_EQ(FatalCode(c.change), 60);
    EXPECT_EQ(Disk(), damaged) << "nothing is written";
    memo_.Close();
  }
  // Sound: the free block goes to a new remark, a freed chain comes back.
  with_links(sound);
  EXPECT_EQ(memo_.WriteRemark(Remark(10, 'd')), 4u);
  // The test plays the part of the records here: it links the new remark, and further down drops
  // the link to b once that chain is freed.
  links.push_back(4);
  memo_.FreeChain(b);
  links.erase(links.begin() + 1);
  // Block 3 has no owner after the first free. Freeing it again would put it on the free list
  // twice.
  EXPECT_EQ(FatalCode([&] { memo_.FreeChain(b); }), 60) << "freed once already";
  EXPECT_EQ(memo_.WriteRemark(Remark(10, 'e')), 3u) << "the freed block is handed out again";
}

TEST_F(MemoFileTest, FailedWriteStopsTheProgramWithTheDosError) {
  // The fixture's handle is closed so that only the MemoFile under test has the file open.
  memo_.Close();
  platform::FaultInjectingFileServices failing(disk_);
  MemoFile memo(failing, fatal_);
  ASSERT_TRUE(memo.Open(kMemoName, platform::Access::kReadWrite, platform::Sharing::kDenyWrite).ok());
  // Armed after the open, so the fault hits a write of WriteRemark.
  failing.Arm({platform::FileCall::kWriteAt, 1, platform::Fault::kDiskFull});
  try {
    memo.WriteRemark(Remark(10));
    ADD_FAILURE() << "the program did not stop";
  } catch (const quendaro::FatalStopped& stopped) {
    // A failed DOS call reports its own error number, here 39 for the full disk, in the context,
    // as the code and as the DOS error, unlike damage, which gives code 60.
    EXPECT_EQ(stopped.error.context, kMemoName + " :39");
    EXPECT_EQ(stopped.error.code, 39);
    EXPECT_EQ(stopped.error.dos_error, 39);
  }
}

TEST(RemarkCheck, IsCrc16Arc) {
  // Without characters the initial value 0 comes back unchanged.
  EXPECT_EQ(RemarkCheck(""), 0);
  EXPECT_EQ(RemarkCheck("123456789"), 0xBB3D);  // the check value of CRC-16/ARC
}

}  // namespace
}  // namespace storage
