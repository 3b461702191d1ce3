// check on a sound set and on a table of deliberate corruptions, and repair
// of each corruption into a set that check accepts, keeping what was readable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "platform/files/fault_injecting_file_services.h"
#include "platform/files/memory_file_services.h"
#include "storage/byte_coding.h"
#include "storage/data_format.h"
#include "storage/key_file.h"
#include "storage/key_format.h"
#include "storage/memo_format.h"
#include "tools/files/commands.h"
#include "tools/files/set/files_testing.h"

namespace tools {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::ScratchDirectory;

// Slot numbers start at 1: slot 1 is at offset 265 and a slot takes 827 bytes, so slot 71 would
// begin at 265 + 70 * 827 = 58155. The pointer goes into the image's own bytes and is void once
// they are resized.
std::uint8_t* Slot(FileSetImage& set, std::uint32_t n) {
  return &set.data.bytes[storage::SlotOffset(storage::kDataOffset, n)];
}
std::uint32_t LinkOf(FileSetImage& set, std::uint32_t n) {
  return storage::GetU32(Slot(set, n) + storage::slot::kLink);
}
// Blocks also count from 1: block 20 lies at 6 + 19 * 256 = 4870. A block opens with the four-byte
// number of the next one, which leaves 252 bytes for text.
std::uint8_t* MemoBlock(FileSetImage& set, std::uint32_t b) {
  return &set.memo.bytes[storage::MemoBlockOffset(b)];
}
std::uint32_t FreeHead(FileSetImage& set) {
  return storage::GetU32(&set.memo.bytes[storage::memo_header::kFreeList]);
}
// The leftmost leaf of the key.
std::uint8_t* FirstLeaf(FileSetImage& set) {
  // Goes from the root to the first child depth - 1 times, so with a depth of 1 the root itself is
  // the leaf. The level count is what ends the walk; the contents of a node are not looked at for
  // it.
  auto& k = set.key.bytes;
  std::uint32_t b = storage::GetU32(&k[storage::key_header::kRootBlock]);
  const int depth = storage::GetU16(&k[storage::key_header::kDepth]);
  for (int level = 1; level < depth; ++level) {
    b = storage::GetU32(&k[b * storage::kKeyBlockSize + storage::key_node::kEntries]);
  }
  return &k[b * storage::kKeyBlockSize];
}
// Lets KeyFile itself create a key on a memory disk, so the result is a well-formed file with no
// entries. Swapped in for the sample's key, it makes the records the thing without a match, not
// the key's structure.
Bytes EmptyKey() {
  platform::MemoryFileServices disk;
  quendaro::ThrowingFatalStop fatal;
  storage::KeyFile key(disk, fatal);
  (void)key.Create(disk.FullPath(kKeyName));
  return disk.Contents(disk.FullPath(kKeyName));
}

int Check(const std::string& dir, Output* output) {
  platform::PosixFileServices files;
  return RunCheck(files, dir, output);
}
// The clock is fixed at the test moment, so a repair does not depend on when the tests run.
int Repair(const std::string& dir, Output* output) {
  platform::PosixFileServices files;
  platform::FixedClock clock(testing::TestMoment());
  return RunRepair(files, dir, clock, output);
}

// Slots are numbered in the order of addition: day i of the sample is slot i + 1.
struct Corruption {
  const char* name;
  std::function<void(FileSetImage&)> damage;
  const char* reported;   // a part of the line check prints
  // These indexes are one less than the slot numbers: damage to slot 3 lists day 2. The test skips
  // them when it compares days, so a day left out of the set must come back unchanged.
  std::set<int> touched;  // sample days that may change or go
  // Runs on the repaired directory for the rows that need to say what survives of a touched day;
  // null elsewhere.
  std::function<void(const std::string& dir)> after_repair = nullptr;
};

const std::vector<Corruption>& Corruptions() {
  using storage::PutU32;
  static const std::vector<Corruption> cases = {
      {"data signature",
       [](FileSetImage& s) { s.data.bytes[0] = 0; },
       "QUENDARO.DAT offset 0: the signature",
       {}},
      {"declaration copy",
       [](FileSetImage& s) { s.data.bytes[100] ^= 1; },
       "QUENDARO.DAT offset 100: the declaration copy differs",
       {}},
      {"attributes",
       [](FileSetImage& s) { s.data.bytes[2] = 0x89; },
       "the header's attributes is 137, not 136",
       {}},
      {"slot count beyond the file",
       [](FileSetImage& s) {
         // The count and the highest slot rise together, so the header agrees with itself and the
         // mismatch is with the file's length, which gives 70 whole slots.
         PutU32(&s.data.bytes[storage::data_header::kSlotCount], 73);
         PutU32(&s.data.bytes[storage::data_header::kHighestSlot], 73);
       },
       "the header counts 73 slots but the file holds 70 whole slots",
       {}},
      {"slot count 0 with records present",
       [](FileSetImage& s) {
         // An empty header over a full file: no day is listed as touched, so the scan must take
         // the slots from the file's length and bring all 70 days back.
         PutU32(&s.data.bytes[storage::data_header::kSlotCount], 0);
         PutU32(&s.data.bytes[storage::data_header::kHighestSlot], 0);
         PutU32(&s.data.bytes[storage::data_header::kLowestSlot], 0);
       },
       "the header counts 0 slots but the file holds 70 whole slots; all of them are read",
       {}},
      {"file cut inside the last slot",
       [](FileSetImage& s) { s.data.bytes.resize(s.data.bytes.size() - 100); },
       "(slot 70): the header counts 70 slots but the file holds 69",
       {69}},
      {"highest slot",
       [](FileSetImage& s) { PutU32(&s.data.bytes[25], 9); },
       "QUENDARO.DAT offset 25: the highest slot in use is 9",
       {}},
      {"counters",
       [](FileSetImage& s) { Slot(s, 1)[5 + 820] += 1; },
       "(slot 1): the counters say 3 and 2 lines but the lines hold 2 and 2",
       {}},
      {"status byte",
       [](FileSetImage& s) { Slot(s, 3)[0] = 0; },
       "(slot 3): status 0x00 is not a record's",
       {2}},
      {"deleted slot",
       [](FileSetImage& s) { Slot(s, 8)[0] = 0x11; },
       "(slot 8): the slot is marked deleted",
       {7}},
      {"date twice",
       [](FileSetImage& s) { std::copy_n(Slot(s, 5) + 5, 4, Slot(s, 6) + 5); },
       "(slot 5): the date 1990-01-05 is also in slot 6",
       {4, 5},
       [](const std::string& dir) {
         // The record the key names is kept under the date, not the later copy.
         const std::optional<Day> kept = testing::LookUp(dir, testing::kFirstDay + 4);
         // The damage copies the date of slot 5 over that of slot 6, so two records claim
         // 1990-01-05 and the day of slot 6 loses its own date. Both are listed as touched and
         // skipped by the main comparison, which leaves it to this check to pin the survivor.
         ASSERT_TRUE(kept);
         EXPECT_EQ(kept->lines[4], testing::Line("Day 4"));
         EXPECT_EQ(kept->lines[5], testing::Line(""));
       }},
      {"date outside the calendar",
       [](FileSetImage& s) { PutU32(Slot(s, 7) + 5, 0); },
       "(slot 7): the date is day number 0, outside 1801-2099",
       {6}},
      {"remark chain leaves the file",
       [](FileSetImage& s) { PutU32(MemoBlock(s, LinkOf(s, 1)), 999); },
       "goes from block 1 to block 999, which the file does not hold",
       {0},
       [](const std::string& dir) {
         // The remark of 375 letters takes two blocks, 252 letters in the first and 123 in the
         // second. With the link sent to block 999 the second part is out of reach, so repair
         // keeps the first 252 letters instead of dropping the whole remark.
         const std::optional<Day> kept = testing::LookUp(dir, testing::kFirstDay);
         ASSERT_TRUE(kept);
         EXPECT_EQ(kept->remark, testing::RemarkOf(testing::Letters(375).substr(0, 252)));
       }},
      {"remark chain loops",
       [](FileSetImage& s) { PutU32(MemoBlock(s, LinkOf(s, 1)), LinkOf(s, 1)); },
       "the remark of slot 1 comes back to block 1 (a loop)",
       {0}},
      {"block in two remarks",
       [](FileSetImage& s) { PutU32(Slot(s, 3) + 1, LinkOf(s, 2)); },
       "the block is in the remarks of slot 2 and slot 3",
       {2}},
      {"short remark's chain goes on",
       [](FileSetImage& s) { PutU32(MemoBlock(s, LinkOf(s, 2)), LinkOf(s, 6)); },
       "the remark of slot 2 ends in this block but its chain goes on",
       {1, 5}},
      {"block free and in a remark",
       [](FileSetImage& s) { PutU32(Slot(s, 3) + 1, FreeHead(s)); },
       "the block is on the free list and in the remark of slot 3",
       {2}},
      {"free list loops",
       [](FileSetImage& s) { PutU32(MemoBlock(s, FreeHead(s)), FreeHead(s)); },
       "the free list comes back to block",
       {}},
      {"free list leaves the file",
       [](FileSetImage& s) { PutU32(&s.memo.bytes[storage::memo_header::kFreeList], 999); },
       "QUENDARO.MEM offset 2: the free list goes to block 999, beyond the file",
       {}},
      {"memo signature",
       [](FileSetImage& s) { s.memo.bytes[1] = 0; },
       "QUENDARO.MEM offset 0: the signature is 0x004D",
       {}},
      {"memo file missing",
       [](FileSetImage& s) { s.memo = {}; },
       "QUENDARO.MEM: the file is missing",
       {0, 1, 5, 6, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65}},
      {"key entry count",
       [](FileSetImage& s) { s.key.bytes[4] += 1; },
       "QUENDARO.K01 block 0: entry count does not match the leaves",
       {}},
      {"key file missing",
       [](FileSetImage& s) { s.key = {}; },
       "QUENDARO.K01: the file is missing",
       {}},
      {"key entry names another slot",
       [](FileSetImage& s) { PutU32(FirstLeaf(s) + 13 + 8, 3); },
       "the entry for 1990-01-02 names slot 3, which holds 1990-01-03",
       {}},
      {"records without key entries",
       [](FileSetImage& s) { s.key.bytes = EmptyKey(); },
       "(slot 9): the record of 1990-01-09 has no key entry",
       {}},
  };
  return cases;
}

TEST(Check, IsSilentOnASoundSetAndSummarisesIt) {
  ScratchDirectory dir;
  testing::PutSample(dir.path());
  Output output;
  EXPECT_EQ(Check(dir.path(), &output), kExitOk) << output.out;
  // The numbers hang together: the remark of slot 1 is long enough for two blocks, so 16 remarks
  // take 17, and with the 2 free ones that makes the file's 19.
  EXPECT_EQ(output.out,
            "sound: 70 days in 70 slots, 16 remarks in 17 of 19 memo blocks (2 free), "
            "70 key entries in 3 blocks\n");
  EXPECT_EQ(output.err, "");
}

TEST(Check, NeedsAFileSet) {
  ScratchDirectory dir;
  Output output;
  EXPECT_EQ(Check(dir.path(), &output), kExitError);
  EXPECT_THAT(output.err, HasSubstr("no file set"));
}

TEST(Check, ReportsEachCorruptionAndRepairMendsItKeepingWhatWasReadable) {
  for (const Corruption& c : Corruptions()) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    const std::vector<Day> sample = testing::PutSample(dir.path());
    FileSetImage set = testing::ReadSet(dir.path());
    c.damage(set);
    testing::WriteSet(dir.path(), set);
    // Read back before repair runs, since repair replaces the files and the backups are later
    // compared with this image.
    const FileSetImage damaged = testing::ReadSet(dir.path());

    Output checked;
    EXPECT_EQ(Check(dir.path(), &checked), kExitProblems);
    EXPECT_THAT(checked.out, HasSubstr(c.reported));
    EXPECT_THAT(checked.out, Not(HasSubstr("sound:")));

    Output repaired;
    ASSERT_EQ(Repair(dir.path(), &repaired), kExitOk) << repaired.err;
    EXPECT_THAT(repaired.out, HasSubstr("mended: "));
    Output rechecked;
    EXPECT_EQ(Check(dir.path(), &rechecked), kExitOk) << rechecked.out;
    for (std::size_t i = 0; i < sample.size(); ++i) {
      // The other days have to come back exactly, which catches a repair that mends the structure
      // by throwing readable records away.
      if (c.touched.count(static_cast<int>(i))) continue;
      const std::optional<Day> found = testing::LookUp(dir.path(), sample[i].date);
      ASSERT_TRUE(found) << IsoDate(sample[i].date);
      EXPECT_TRUE(testing::SameDay(*found, sample[i])) << IsoDate(sample[i].date);
    }
    if (c.after_repair) c.after_repair(dir.path());
    // The old files are kept beside the new ones, exactly as they were.
    EXPECT_EQ(testing::ReadText(dir / "QUENDARO.DAT.bak"),
              std::string(damaged.data.bytes.begin(), damaged.data.bytes.end()));
    // The row that takes the memo file away leaves nothing to back up, so the backup has to be
    // absent just when the damaged file was.
    EXPECT_EQ(std::filesystem::exists(dir / "QUENDARO.MEM.bak"), damaged.memo.present);
    EXPECT_FALSE(std::filesystem::exists(dir / "QUENDARO.DAT.new"));
  }
}

TEST(Check, CountsWhatASaveCutShortLeavesAsNotesNotProblems) {
  struct Leftover {
    const char* name;
    std::function<void(FileSetImage&)> leave;
    const char* noted;
  };
  // The sample has 70 slots and 19 memo blocks, so one more slot's worth of bytes is slot 71 and
  // one more block is block 20. The header and the free list are left alone, so the slot is not
  // counted and the block is not linked.
  const Leftover leftovers[] = {
      {"a slot past the counted ones",
       [](FileSetImage& s) { s.data.bytes.resize(s.data.bytes.size() + 827, ' '); },
       "QUENDARO.DAT offset 58155 (slot 71): 827 bytes after the last counted slot"},
      {"a block that nothing links",
       [](FileSetImage& s) { s.memo.bytes.resize(s.memo.bytes.size() + 256, 'x'); },
       "QUENDARO.MEM block 20 (offset 4870): 1 block is in no remark and not on the free list"},
  };
  for (const Leftover& l : leftovers) {
    SCOPED_TRACE(l.name);
    ScratchDirectory dir;
    const std::vector<Day> sample = testing::PutSample(dir.path());
    FileSetImage set = testing::ReadSet(dir.path());
    l.leave(set);
    testing::WriteSet(dir.path(), set);
    Output checked;
    // The leftover is noted, yet the status stays kExitOk, so a script that goes by the exit
    // status does not take an interrupted save for damage.
    EXPECT_EQ(Check(dir.path(), &checked), kExitOk);
    EXPECT_THAT(checked.out, HasSubstr(l.noted));
    Output repaired;
    ASSERT_EQ(Repair(dir.path(), &repaired), kExitOk) << repaired.err;
    EXPECT_THAT(repaired.out, HasSubstr("tidied: "));
    Output rechecked;
    EXPECT_EQ(Check(dir.path(), &rechecked), kExitOk);
    // The summary of a sound set holds no semicolon, so its absence here shows that repair left no
    // note behind.
    EXPECT_THAT(rechecked.out, Not(HasSubstr(";")));
  }
}

TEST(Repair, LeavesASoundSetAlone) {
  ScratchDirectory dir;
  testing::PutSample(dir.path());
  const std::string before = testing::ReadText(dir / kDataName);
  Output output;
  EXPECT_EQ(Repair(dir.path(), &output), kExitOk);
  EXPECT_THAT(output.out, HasSubstr("the file set is sound; nothing changed"));
  EXPECT_EQ(testing::ReadText(dir / kDataName), before);
  EXPECT_FALSE(std::filesystem::exists(dir / "QUENDARO.DAT.bak"));
}

// A killed repair leaves its new files beside the set: the next repair that
// holds the lock takes them away; a directory under such a name is reported
// before anything is read, and nothing changes.
TEST(Repair, TakesAwayWhatAKilledRepairLeftAndRefusesANameThatIsNoFile) {
  ScratchDirectory dir;
  testing::PutSample(dir.path());
  testing::WriteText(dir / "QUENDARO.DAT.new", "half a data file");
  testing::WriteText(dir / "QUENDARO.K01.new", "");
  Output output;
  EXPECT_EQ(Repair(dir.path(), &output), kExitOk) << output.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "QUENDARO.DAT.new"));
  EXPECT_FALSE(std::filesystem::exists(dir / "QUENDARO.K01.new"));

  std::filesystem::create_directory(dir / "QUENDARO.MEM.new");
  const std::string before = testing::ReadText(dir / kDataName);
  Output refused;
  EXPECT_EQ(Repair(dir.path(), &refused), kExitError);
  EXPECT_THAT(refused.err, HasSubstr("QUENDARO.MEM.new is a directory, not a file"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "QUENDARO.MEM.new"));
  EXPECT_EQ(testing::ReadText(dir / kDataName), before);
}

TEST(Repair, WaitsForTheCalendarToLetGoOfTheSet) {
  ScratchDirectory dir;
  testing::PutSample(dir.path());
  FileSetImage set = testing::ReadSet(dir.path());
  set.data.bytes[2] = 0;
  testing::WriteSet(dir.path(), set);
  // The calendar holds the set as it does while it runs.
  auto calendar = std::make_unique<testing::OpenCalendar>(dir.path());
  ASSERT_EQ(calendar->file().ErrorCode(), 0);
  Output output;
  EXPECT_EQ(Repair(dir.path(), &output), kExitHeld);
  EXPECT_THAT(output.err, HasSubstr("(process " + std::to_string(::getpid()) +
                                    ") has this set open for writing; close it and run again"));
  EXPECT_EQ(testing::ReadSet(dir.path()).data.bytes, set.data.bytes);
  // Reading goes on all the same.
  Output checked;
  EXPECT_EQ(Check(dir.path(), &checked), kExitProblems);
  calendar.reset();
  EXPECT_EQ(Repair(dir.path(), &output), kExitOk) << output.err;
}

// A read or write that fails part way is an error naming the file in the
// system's words, never a clean bill or a half-written result; repair leaves
// the old set as it was and takes its new files away again.
TEST(FilesCommands, StopOnAFailedReadOrWriteAndSayWhere) {
  struct Case {
    const char* name;
    platform::FaultPlan plan;
    std::function<int(platform::FileServices&, const std::string&, Output*)> run;
    const char* said;
  };
  auto check = [](platform::FileServices& f, const std::string& d, Output* o) {
    return RunCheck(f, d, o);
  };
  auto repair = [](platform::FileServices& f, const std::string& d, Output* o) {
    platform::FixedClock clock(testing::TestMoment());
    return RunRepair(f, d, clock, o);
  };
  auto export_to_file = [](platform::FileServices& f, const std::string& d, Output* o) {
    return RunExport(f, d, ExportRequest{Format::kIcs, d + "/out.ics", 0, 0}, o);
  };
  using platform::Fault;
  using platform::FileCall;
  const Case cases[] = {
      {"check, a memo block", {FileCall::kReadAt, 5, Fault::kIoError, true, kMemoName}, check,
       "QUENDARO.MEM: Input/output error"},
      {"check, the key", {FileCall::kReadAt, 3, Fault::kIoError, true, kKeyName}, check,
       "QUENDARO.K01: Input/output error"},
      {"export, a slot read again", {FileCall::kReadAt, 3, Fault::kIoError, true, kDataName},
       export_to_file, "QUENDARO.DAT: Input/output error"},
      {"repair, the new data file", {FileCall::kWriteAt, 2, Fault::kDiskFull, true, ".DAT.new"},
       repair, "QUENDARO.DAT.new: No space left on device; nothing changed"},
      {"repair, the new key", {FileCall::kWriteAt, 1, Fault::kDiskFull, true, ".K01.new"}, repair,
       "QUENDARO.K01.new: No space left on device; nothing changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    testing::PutSample(dir.path());
    FileSetImage set = testing::ReadSet(dir.path());
    // For the check rows this also means that a problem is there to be found, yet the status must
    // be kExitError: a read error outranks the problems found before it.
    set.data.bytes[2] = 0;  // something for repair to mend
    testing::WriteSet(dir.path(), set);
    platform::PosixFileServices disk;
    platform::FaultInjectingFileServices files(disk);
    // Armed after the sample is in place, and the set is read back through other services, so the
    // fault falls on the command under test alone.
    files.Arm(c.plan);
    Output output;
    EXPECT_EQ(c.run(files, dir.path(), &output), kExitError) << output.err;
    // Guards against a plan that matches no call, which would leave the command to fail for some
    // other reason.
    EXPECT_GT(files.faults(), 0);
    EXPECT_THAT(output.err, HasSubstr(c.said));
    EXPECT_THAT(output.out, Not(HasSubstr("sound:")));
    EXPECT_EQ(testing::ReadSet(dir.path()).data.bytes, set.data.bytes);
    for (const char* left : {"out.ics", "QUENDARO.DAT.new", "QUENDARO.MEM.new", "QUENDARO.K01.new",
                             "QUENDARO.DAT.bak"}) {
      EXPECT_FALSE(std::filesystem::exists(dir / left)) << left;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      // rfind with position 0 tests for a prefix, so a temporary name made by adding to out.ics is
      // caught too.
      EXPECT_EQ(entry.path().filename().string().rfind("out.ics", 0), std::string::npos)
          << "a temporary output was left: " << entry.path();
    }
  }
}

TEST(Repair, NeedsADataFile) {
  ScratchDirectory dir;
  // A lone key file makes the directory more than empty, but a key holds dates and slot numbers,
  // not the text of the days, so there is nothing to rebuild them from.
  testing::WriteText(dir / kKeyName, "");
  Output output;
  EXPECT_EQ(Repair(dir.path(), &output), kExitError);
  EXPECT_THAT(output.err, HasSubstr("nothing to repair from"));
}

}  // namespace
}  // namespace tools
