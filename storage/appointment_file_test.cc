#include "storage/appointment_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>

#include "platform/files/fault_injecting_file_services.h"
#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "shell/fatal.h"
#include "storage/key_format.h"
#include "storage/remark_check.h"
#include "storage/storage_testing.h"

namespace storage {
namespace {

using testing::ByteImage;
using testing::Bytes;
using testing::Remark;
using testing::Slice;
using testing::U32At;

const std::string kData = "/disk/QUENDARO.DAT";
const std::string kKey = "/disk/QUENDARO.K01";
const std::string kMemo = "/disk/QUENDARO.MEM";

// 1 January 1990, 12:00:00.00: change date 69035, change time 4320001.
const platform::LocalDateTime kNoon1990{1990, 1, 1, 12, 0, 0, 0};

// The data file's header as the declaration gives it, field by field.
Bytes DataHeader(std::uint32_t slots, std::int32_t time = 4320001, std::int32_t date = 69035) {
  return ByteImage()
      .u16(0x3343)        // signature
      .u16(0x0088)        // attributes: memo file, may be created
      .u8(1)              // keys
      .u32(slots)         // slot count
      .u32(0)             // deleted
      .u16(5)             // fields
      .u16(0)             // pictures
      .u16(2)             // arrays
      .u16(827)           // slot length
      .u32(265)           // data offset
      .u32(slots)         // highest slot in use
      .u32(slots ? 1 : 0) // lowest slot in use
      .u32(0)             // first free slot
      .text("DAILY", 12)
      .text("COMMENTS", 12)
      .text("APP", 3)
      .text("", 3)
      .u16(375)  // memo length
      .u16(0)    // memo width
      .u32(0)    // reserved
      .u32(static_cast<std::uint32_t>(time))
      .u32(static_cast<std::uint32_t>(date))
      .u16(0);  // checksum
}

Bytes Field(std::uint8_t type, std::string_view name, std::uint16_t offset, std::uint16_t length,
            std::uint16_t array) {
  return ByteImage().u8(type).text(name, 16).u16(offset).u16(length).u8(0).u8(0).u16(array).u16(0);
}

Bytes Descriptors() {
  return ByteImage()
      .bytes(Field(1, "APP:DATE", 0, 4, 0))
      .bytes(Field(7, "", 4, 17, 1))
      .bytes(Field(3, "APP:APPOINTMENT", 4, 17, 2))
      .bytes(Field(5, "APP:AM", 820, 1, 0))
      .bytes(Field(5, "APP:PM", 821, 1, 0))
      // key: 1 component, name, flags 0x40, length 4; APP:DATE, field 1, offset 0, 4 bytes
      .u8(1).text("APP:DATE_KEY", 16).u8(0x40).u8(4).u8(1).u16(1).u16(0).u8(4)
      // arrays: the group (own 1, span 816), APP:APPOINTMENT (own 0, span 17); 48 x 17
      .u16(1).u16(1).u16(816).u16(48).u16(17)
      .u16(0).u16(1).u16(17).u16(48).u16(17);
}

// A record slot: status, link, then DAILY with lines given by slot number.
Bytes SlotImage(std::uint8_t status, std::uint32_t link, std::int32_t date,
                const std::map<int, std::string>& lines, std::uint8_t am, std::uint8_t pm) {
  ByteImage image;
  image.u8(status).u32(link).u32(static_cast<std::uint32_t>(date));
  for (int i = 1; i <= 48; ++i) image.text(lines.count(i) ? lines.at(i) : "", 17);
  return image.u8(am).u8(pm);
}

class AppointmentFileTest : public ::testing::Test {
 protected:
  void StartEmpty() {
    file_.Open();
    ASSERT_EQ(file_.ErrorCode(), 2);
    file_.Create();
    ASSERT_EQ(file_.ErrorCode(), 0);
  }
  // Puts a day into the buffers and adds it.
  void AddDay(std::int32_t date, const std::string& line = "", const std::string& remark = "") {
    file_.Clear();
    file_.APP.DATE = date;
    if (!line.empty()) file_.APP.APPOINTMENT[0] = line;
    file_.COMMENTS = remark;
    file_.Add();
    ASSERT_EQ(file_.ErrorCode(), 0) << file_.Error();
  }
  bool Lookup(std::int32_t date) {
    file_.Clear();
    file_.APP.DATE = date;
    file_.Get();
    return file_.Error().empty();
  }
  void Reopen() {
    file_.Close();
    file_.Open();
    ASSERT_EQ(file_.ErrorCode(), 0) << file_.Error();
  }
  // The code of the fatal stop that `call` ends in, with its context.
  quendaro::FatalError FatalOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const quendaro::FatalStopped& stopped) {
      return stopped.error;
    }
    ADD_FAILURE() << "the program did not stop";
    return {};
  }

  // Every write of the last operation has reached the disk.
  void ExpectAllCommitted() {
    for (const std::string& path : {kData, kKey, kMemo}) {
      EXPECT_EQ(disk_.DurableContents(path), disk_.Contents(path)) << path;
    }
  }

  platform::MemoryFileServices disk_;
  platform::FixedClock clock_{kNoon1990};
  quendaro::ThrowingFatalStop fatal_;
  AppointmentFile file_{disk_, fatal_, clock_, "/disk"};
};

TEST_F(AppointmentFileTest, FirstStartCreatesTheEmptyFileSetByteForByte) {
  file_.Close();
  EXPECT_EQ(file_.ErrorCode(), 37);
  StartEmpty();
  EXPECT_EQ(disk_.Contents(kData), ByteImage().bytes(DataHeader(0)).bytes(Descriptors()).get());
  EXPECT_EQ(disk_.Contents(kData).size(), 265u);
  EXPECT_EQ(disk_.Contents(kMemo), (Bytes{0x4D, 0x33, 0, 0, 0, 0}));
  EXPECT_EQ(disk_.Contents(kKey).size(), 1024u);
  EXPECT_EQ(disk_.DurableContents(kData), disk_.Contents(kData)) << "created files are committed";
  // The stamp of 1 January 1990, 12:00:00.00.
  EXPECT_EQ(Slice(disk_.Contents(kData), 75, 8), (Bytes{0x01, 0xEB, 0x41, 0x00, 0xAB, 0x0D, 0x01, 0x00}));
  EXPECT_TRUE(file_.IsOpen());
  EXPECT_FALSE(Lookup(69035));
  EXPECT_EQ(file_.ErrorCode(), 35);
  EXPECT_EQ(file_.Error(), "RECORD NOT FOUND");
}

TEST_F(AppointmentFileTest, AdditionThenRewriteLayTheSlotOutAsDeclared) {
  StartEmpty();
  clock_.Set({1990, 1, 2, 0, 0, 1, 50});  // 00:00:01.50 on day 69036
  file_.Clear();
  file_.APP.DATE = 68670;
  file_.APP.APPOINTMENT[23] = "slot 24";
  file_.APP.APPOINTMENT[24] = "slot 25";
  file_.APP.AM = 1;
  file_.APP.PM = 1;
  file_.Add();
  ASSERT_EQ(file_.ErrorCode(), 0);
  Bytes data = disk_.Contents(kData);
  ASSERT_EQ(data.size(), 1092u);
  EXPECT_EQ(Slice(data, 0, 85), DataHeader(1, 151, 69036));
  EXPECT_EQ(Slice(data, 265, 827), SlotImage(0x01, 0, 68670, {{24, "slot 24"}, {25, "slot 25"}}, 1, 1));
  // The key's only leaf holds (slot 1, 68670).
  EXPECT_EQ(Slice(disk_.Contents(kKey), 512 + 13, 8), (Bytes{1, 0, 0, 0, 0x80, 0x01, 0x0C, 0x3E}));
  const Bytes memo = disk_.Contents(kMemo);

  ASSERT_TRUE(Lookup(68670));
  EXPECT_EQ(file_.APP.APPOINTMENT[23].str(), "slot 24          ");
  file_.APP.APPOINTMENT[47] = "late";
  file_.APP.PM = 2;
  file_.Put();
  ASSERT_EQ(file_.ErrorCode(), 0);
  data = disk_.Contents(kData);
  ASSERT_EQ(data.size(), 1092u) << "a rewrite does not grow the file";
  EXPECT_EQ(U32At(data, 5), 1u);
  EXPECT_EQ(Slice(data, 265, 827),
            SlotImage(0x05, 0, 68670, {{24, "slot 24"}, {25, "slot 25"}, {48, "late"}}, 1, 2));
  EXPECT_EQ(disk_.Contents(kMemo), memo) << "an untouched remark is not written";
  ExpectAllCommitted();
  file_.COMMENTS = Remark(375);
  file_.Put();
  ExpectAllCommitted();
}

TEST_F(AppointmentFileTest, RemarkIsLinkedFromTheSlotAndComesBack) {
  StartEmpty();
  const std::string remark = Remark(300);
  AddDay(40000, "x", remark);
  EXPECT_EQ(U32At(disk_.Contents(kData), 265 + 1), 1u);
  EXPECT_EQ(disk_.Contents(kMemo).size(), 6u + 2 * 256);
  Reopen();
  ASSERT_TRUE(Lookup(40000));
  EXPECT_EQ(file_.COMMENTS.str(), remark);
  EXPECT_EQ(file_.APP.APPOINTMENT[0].str(), "x                ");
}

TEST_F(AppointmentFileTest, BlankedRemarkFreesItsChainAndKeepsTheRecord) {
  StartEmpty();
  AddDay(40000, "", Remark(375));
  ASSERT_TRUE(Lookup(40000));
  file_.COMMENTS = "";
  file_.Put();
  ASSERT_EQ(file_.ErrorCode(), 0);
  EXPECT_EQ(U32At(disk_.Contents(kData), 265 + 1), 0u) << "the slot links no remark";
  EXPECT_EQ(U32At(disk_.Contents(kMemo), 2), 2u) << "both blocks are on the free list";
  Reopen();
  ASSERT_TRUE(Lookup(40000));
  EXPECT_EQ(file_.COMMENTS.str(), std::string(375, ' '));
  // The next remark takes the freed blocks.
  AddDay(40001, "", Remark(10));
  EXPECT_EQ(disk_.Contents(kMemo).size(), 6u + 2 * 256);
}

// The calendar's run of look ups, one day after another with no blanking
// between: each day found fills the buffers wholly with its own lines and
// remark, and a rewrite after it compares with that day's remark, not one
// read before.
TEST_F(AppointmentFileTest, LookupsInARowEachBringTheirOwnDay) {
  StartEmpty();
  AddDay(700, "first line", Remark(300, 'a'));
  AddDay(701, "", "");
  AddDay(703, "third", Remark(20, 'c'));
  Reopen();
  struct Case {
    std::int32_t date;
    bool found;
    std::string line;
    std::string remark;
  };
  const Case kCases[] = {
      {700, true, "first line", Remark(300, 'a')}, {701, true, "", ""},
      {702, false, "", ""},                        {703, true, "third", Remark(20, 'c')},
      {703, true, "third", Remark(20, 'c')},       {700, true, "first line", Remark(300, 'a')},
  };
  for (const Case& c : kCases) {
    file_.APP.DATE = c.date;
    file_.Get();
    ASSERT_EQ(file_.Error().empty(), c.found) << c.date;
    if (!c.found) continue;
    EXPECT_EQ(file_.APP.APPOINTMENT[0].str(), quendaro::Fit(c.line, 17)) << c.date;
    EXPECT_EQ(file_.COMMENTS.str(), quendaro::Fit(c.remark, 375)) << c.date;
  }
  // Day 700 is current: saved unchanged, its remark is not written again.
  const auto memo = disk_.Contents(kMemo);
  file_.Put();
  ASSERT_EQ(file_.ErrorCode(), 0);
  EXPECT_EQ(disk_.Contents(kMemo), memo);
  file_.APP.DATE = 702;
  file_.Get();
  file_.Put();
  EXPECT_EQ(file_.ErrorCode(), 33) << "a failed lookup leaves no current record";
}

// Two different remarks with the same CRC-16: the second must still be saved.
TEST_F(AppointmentFileTest, RemarkWithTheOldCheckValueIsStillSaved) {
  const std::string first = Remark(375, 'a');
  std::string second = Remark(373, 'p');
  const std::uint16_t check = RemarkCheck(first);
  bool found = false;
  for (int hi = 33; hi < 256 && !found; ++hi) {
    for (int lo = 33; lo < 256 && !found; ++lo) {
      second[373] = static_cast<char>(hi);
      second[374] = static_cast<char>(lo);
      found = RemarkCheck(second) == check;
    }
  }
  ASSERT_TRUE(found);
  ASSERT_NE(first, second);
  StartEmpty();
  AddDay(50000, "", first);
  ASSERT_TRUE(Lookup(50000));
  file_.COMMENTS = second;
  file_.Put();
  ASSERT_EQ(file_.ErrorCode(), 0);
  Reopen();
  ASSERT_TRUE(Lookup(50000));
  EXPECT_EQ(file_.COMMENTS.str(), second);
}

TEST_F(AppointmentFileTest, DuplicateDateIsRefusedWithCode40AndNothingIsWritten) {
  StartEmpty();
  AddDay(100, "one");
  AddDay(200, "two");
  const auto before = disk_.Snapshot();
  file_.Clear();
  file_.APP.DATE = 100;
  file_.Add();
  EXPECT_EQ(file_.ErrorCode(), 40);
  EXPECT_EQ(file_.Error(), "CREATES DUPLICATE KEY");
  // A rewrite that moves day 200 onto day 100.
  ASSERT_TRUE(Lookup(200));
  file_.APP.DATE = 100;
  file_.Put();
  EXPECT_EQ(file_.ErrorCode(), 40);
  EXPECT_EQ(disk_.Snapshot(), before);
}

TEST_F(AppointmentFileTest, RewriteWithoutCurrentRecordIsCode33) {
  file_.Put();
  EXPECT_EQ(file_.ErrorCode(), 33) << "a file that is not open";
  StartEmpty();
  file_.Put();
  EXPECT_EQ(file_.ErrorCode(), 33);
  AddDay(300);
  EXPECT_FALSE(Lookup(301));
  const auto before = disk_.Snapshot();
  file_.Put();
  EXPECT_EQ(file_.ErrorCode(), 33) << "a failed lookup leaves no current record";
  EXPECT_EQ(file_.Error(), "RECORD NOT AVAILABLE");
  EXPECT_EQ(disk_.Snapshot(), before);
  EXPECT_TRUE(Lookup(300));
  EXPECT_EQ(file_.Error(), "") << "a lookup that succeeds clears the text";
}

TEST_F(AppointmentFileTest, RewriteWithANewDateMovesTheKeyEntry) {
  StartEmpty();
  AddDay(1000, "moved");
  ASSERT_TRUE(Lookup(1000));
  file_.APP.DATE = 2000;
  file_.Put();
  ASSERT_EQ(file_.ErrorCode(), 0);
  Reopen();
  EXPECT_FALSE(Lookup(1000));
  ASSERT_TRUE(Lookup(2000));
  EXPECT_EQ(file_.APP.APPOINTMENT[0].str().substr(0, 5), "moved");
  EXPECT_EQ(disk_.Contents(kData).size(), 1092u);
}

TEST_F(AppointmentFileTest, ClosingTwiceLeaves37AndChangesNothing) {
  StartEmpty();
  file_.Close();
  EXPECT_EQ(file_.ErrorCode(), 0);
  const auto before = disk_.Snapshot();
  file_.Close();
  EXPECT_EQ(file_.ErrorCode(), 37);
  EXPECT_EQ(file_.Error(), "FILE NOT OPEN");
  EXPECT_EQ(disk_.Snapshot(), before);
  file_.Open();
  file_.Open();
  EXPECT_EQ(file_.ErrorCode(), 51);
}

TEST_F(AppointmentFileTest, MissingKeyFileIsCode46AndTheRebuildFindsEveryDay) {
  StartEmpty();
  for (int day = 1; day <= 100; ++day) AddDay(36163 + 3 * day, "d", day % 7 ? "" : Remark(day));
  file_.Close();
  ASSERT_EQ(disk_.Delete(kKey), platform::DosError{});
  file_.Open();
  ASSERT_EQ(file_.ErrorCode(), 46);
  EXPECT_EQ(file_.Error(), "KEY FILE MUST BE REBUILT");
  EXPECT_FALSE(file_.IsOpen());
  file_.BuildKey();
  ASSERT_EQ(file_.ErrorCode(), 0);
  EXPECT_TRUE(file_.IsOpen());
  EXPECT_EQ(disk_.Contents(kKey).size(), 4u * 512) << "root and two leaves";
  for (int day = 1; day <= 100; ++day) {
    ASSERT_TRUE(Lookup(36163 + 3 * day)) << day;
    EXPECT_EQ(file_.COMMENTS.str(), day % 7 ? Remark(0) : Remark(day));
  }
  EXPECT_FALSE(Lookup(36163 + 1));
}

TEST_F(AppointmentFileTest, RebuildOfAnEmptySetWritesTheCreatedKeyFile) {
  StartEmpty();
  file_.Close();
  const Bytes created = disk_.Contents(kKey);
  ASSERT_EQ(disk_.Delete(kKey), platform::DosError{});
  file_.Open();
  ASSERT_EQ(file_.ErrorCode(), 46);
  file_.BuildKey();
  ASSERT_EQ(file_.ErrorCode(), 0);
  EXPECT_EQ(disk_.Contents(kKey), created);
}

TEST_F(AppointmentFileTest, InvalidKeyFileIsCode38AndLeavesTheSetClosed) {
  StartEmpty();
  file_.Close();
  Bytes key = disk_.Contents(kKey);
  key[31] = 9;  // entry length
  disk_.SetContents(kKey, key);
  file_.Open();
  EXPECT_EQ(file_.ErrorCode(), 38);
  EXPECT_EQ(file_.Error(), "INVALID KEY FILE");
  EXPECT_FALSE(file_.IsOpen());
  EXPECT_EQ(disk_.open_handles(), 0);
}

TEST_F(AppointmentFileTest, RebuildOfAMissingDataFileLeavesCode2) {
  file_.BuildKey();
  EXPECT_EQ(file_.ErrorCode(), 2);
  EXPECT_FALSE(disk_.Exists(kKey));
}

TEST_F(AppointmentFileTest, MissingMemoFileWithoutRemarksIsStartedEmpty) {
  StartEmpty();
  AddDay(500, "no remark");
  file_.Close();
  ASSERT_EQ(disk_.Delete(kMemo), platform::DosError{});
  const Bytes data = disk_.Contents(kData);
  file_.Open();
  ASSERT_EQ(file_.ErrorCode(), 0);
  EXPECT_EQ(disk_.Contents(kMemo), (Bytes{0x4D, 0x33, 0, 0, 0, 0}));
  EXPECT_EQ(disk_.Contents(kData), data);
  EXPECT_TRUE(Lookup(500));
}

TEST_F(AppointmentFileTest, MissingMemoFileWithRemarksStopsTheProgramAndChangesNothing) {
  StartEmpty();
  AddDay(500, "", "a remark");
  file_.Close();
  ASSERT_EQ(disk_.Delete(kMemo), platform::DosError{});
  const auto before = disk_.Snapshot();
  quendaro::FatalError error = FatalOf([&] { file_.Open(); });
  EXPECT_EQ(error.context, kMemo);
  EXPECT_EQ(error.code, 2);
  EXPECT_EQ(disk_.Snapshot(), before);
  EXPECT_EQ(disk_.open_handles(), 0);
}

TEST_F(AppointmentFileTest, ForeignOrDamagedDataFileStopsTheProgramAndIsNotChanged) {
  StartEmpty();
  AddDay(600, "x");
  file_.Close();
  const Bytes good = disk_.Contents(kData);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    int code;
    std::string file;
  };
  const Case kCases[] = {
      {"header of 84 bytes", [](Bytes& b) { b.resize(84); }, 36, kData},
      {"signature", [](Bytes& b) { b[1] = 0x34; }, 36, kData},
      {"slot length 826", [](Bytes& b) { b[19] = 0x3A; }, 47, kData},
      {"two keys", [](Bytes& b) { b[4] = 2; }, 47, kData},
      {"locked attribute", [](Bytes& b) { b[2] |= 0x01; }, 47, kData},
      {"encrypted attribute", [](Bytes& b) { b[2] |= 0x04; }, 47, kData},
      {"reserved long", [](Bytes& b) { b[73] = 1; }, 47, kData},
      {"memo length 374", [](Bytes& b) { b[67] = 0x76; }, 47, kMemo},
      {"slot count beyond the file", [](Bytes& b) { b[5] = 2; }, 36, kData},
      {"truncated slot", [](Bytes& b) { b.pop_back(); }, 36, kData},
      {"data offset inside the header", [](Bytes& b) { b[21] = 10; b[22] = 0; }, 36, kData},
      {"more than one slot the header does not count",
       [](Bytes& b) { b.resize(b.size() + 827 + 1); }, 36, kData},
      {"slot count beyond the dates there are",
       [](Bytes& b) { PutU32(b.data() + 5, 109208 + 1); }, 36, kData},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    c.damage(bad);
    disk_.SetContents(kData, bad);
    const auto before = disk_.Snapshot();
    quendaro::FatalError error = FatalOf([&] { file_.Open(); });
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.context, c.file);
    EXPECT_EQ(disk_.Snapshot(), before);
    EXPECT_EQ(disk_.open_handles(), 0);
  }
}

// An addition cut off after its slot was written, before the header counted
// it, leaves one slot (or part of one) beyond the count: the set opens, and
// the next addition takes that slot.
TEST_F(AppointmentFileTest, ASlotBeyondTheCountLeftByACutOffAdditionIsTakenAgain) {
  StartEmpty();
  AddDay(600, "x");
  file_.Close();
  const auto before = disk_.Snapshot();
  const Bytes good = disk_.Contents(kData);
  for (std::size_t left : {std::size_t{400}, std::size_t{827}}) {
    SCOPED_TRACE(left);
    for (const auto& [path, bytes] : before) disk_.SetContents(path, bytes);
    Bytes bytes = good;
    bytes.resize(bytes.size() + left, 'L');
    disk_.SetContents(kData, bytes);
    file_.Open();
    ASSERT_EQ(file_.ErrorCode(), 0);
    AddDay(601, "y");
    EXPECT_EQ(disk_.Contents(kData).size(), good.size() + 827);
    EXPECT_TRUE(Lookup(600));
    EXPECT_TRUE(Lookup(601));
    file_.Close();
  }
}

TEST_F(AppointmentFileTest, DeletedSlotIsNotFound) {
  StartEmpty();
  AddDay(700, "x");
  file_.Close();
  Bytes data = disk_.Contents(kData);
  data[265] |= 0x10;
  disk_.SetContents(kData, data);
  file_.Open();
  EXPECT_FALSE(Lookup(700));
  EXPECT_EQ(file_.ErrorCode(), 35);
}

TEST_F(AppointmentFileTest, RebuildLeavesDeletedSlotsOut) {
  StartEmpty();
  AddDay(700, "gone");
  AddDay(701, "kept");
  file_.Close();
  Bytes data = disk_.Contents(kData);
  data[265] |= 0x10;  // slot 1 deleted,
  data[9] = 1;        // and counted so
  disk_.SetContents(kData, data);
  ASSERT_EQ(disk_.Delete(kKey), platform::DosError{});
  file_.Open();
  ASSERT_EQ(file_.ErrorCode(), 46);
  file_.BuildKey();
  ASSERT_EQ(file_.ErrorCode(), 0);
  EXPECT_FALSE(Lookup(700));
  EXPECT_TRUE(Lookup(701));
  EXPECT_EQ(U32At(disk_.Contents(kKey), 4), 1u) << "one entry";
  Reopen();
}

// Making the file set cut off after a file was created but before its header
// was written: such a file never held anything, so the set still opens.
TEST_F(AppointmentFileTest, FileLeftEmptyByACutOffCreateCountsAsMissing) {
  StartEmpty();
  AddDay(500, "kept");
  file_.Close();
  const Bytes data = disk_.Contents(kData);

  disk_.SetContents(kMemo, {});
  file_.Open();
  EXPECT_EQ(file_.ErrorCode(), 0) << "no record links a remark: an empty memo file is started";
  EXPECT_EQ(disk_.Contents(kMemo), (Bytes{0x4D, 0x33, 0, 0, 0, 0}));
  EXPECT_TRUE(Lookup(500));
  file_.Close();

  for (const Bytes& never_written : {Bytes{}, Bytes(265, 0), Bytes(40, 0)}) {
    SCOPED_TRACE(never_written.size());
    disk_.SetContents(kData, never_written);
    file_.Open();
    EXPECT_EQ(file_.ErrorCode(), 2) << "the start-up then makes the set again";
    EXPECT_FALSE(file_.IsOpen());
    EXPECT_EQ(disk_.open_handles(), 0);
  }
  // Zero bytes beyond the size of an empty file, or any other byte, are damage.
  for (Bytes damaged : {Bytes(266, 0), Bytes(265, 0)}) {
    damaged.back() = damaged.size() == 265 ? 1 : 0;
    disk_.SetContents(kData, damaged);
    EXPECT_EQ(FatalOf([&] { file_.Open(); }).code, 36);
  }
  disk_.SetContents(kData, data);
  Reopen();
  EXPECT_TRUE(Lookup(500));
}

TEST_F(AppointmentFileTest, BadMemoHeaderIsCode60AndLeavesTheFileClosed) {
  StartEmpty();
  file_.Close();
  disk_.SetContents(kMemo, {0x4D, 0x33, 0});
  file_.Open();
  EXPECT_EQ(file_.ErrorCode(), 60);
  EXPECT_EQ(file_.Error(), "INVALID MEMO FILE");
  EXPECT_FALSE(file_.IsOpen());
  EXPECT_EQ(disk_.open_handles(), 0);
}

TEST_F(AppointmentFileTest, LookupOnAFileThatCannotBeOpenedStopsTheProgram) {
  quendaro::FatalError error = FatalOf([&] { Lookup(5); });
  EXPECT_EQ(error.context, kData);
  EXPECT_EQ(error.code, 2);
  StartEmpty();
  file_.Close();
  ASSERT_EQ(disk_.Delete(kKey), platform::DosError{});
  error = FatalOf([&] { AddDay(5); });
  EXPECT_EQ(error.context, kKey);
  EXPECT_EQ(error.code, 46);
}

TEST_F(AppointmentFileTest, LookupOrAdditionOpensAClosedFile) {
  StartEmpty();
  AddDay(800, "x");
  file_.Close();
  EXPECT_TRUE(Lookup(800));
  file_.Close();
  AddDay(801, "y");
  EXPECT_TRUE(Lookup(801));
}

// A set another copy holds, or whose files cannot be written, opens for
// reading: the days show, and each save is refused softly (code 5, the reason
// behind it kept), writing nothing.
TEST(AppointmentFileReadOnly, ShowsItsDaysAndRefusesEverySaveWithoutWriting) {
  struct Case {
    const char* name;
    bool read_only_files;  // else another copy holds the set
    platform::DosError why;
  };
  const Case kCases[] = {{"another copy holds the set", false, {5, 32}},
                         {"read-only files", true, {5, 5}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    platform::MemoryFileServices disk;
    platform::FixedClock clock{kNoon1990};
    quendaro::ThrowingFatalStop fatal;
    AppointmentFile first(disk, fatal, clock, "/disk");
    first.Create();
    first.Clear();
    first.APP.DATE = 900;
    first.APP.APPOINTMENT[0] = "first copy";
    first.Add();
    ASSERT_EQ(first.ErrorCode(), 0);
    if (c.read_only_files) {
      first.Close();
      for (const std::string& path : {kData, kKey, kMemo}) disk.SetReadOnly(path, true);
    }
    AppointmentFile second(disk, fatal, clock, "/disk");
    EXPECT_TRUE(second.WriteRefusal().ok()) << "not open yet";
    second.Open();
    ASSERT_EQ(second.ErrorCode(), 0) << "the read-only fallback opens the set";
    EXPECT_EQ(second.WriteRefusal(), c.why);
    second.APP.DATE = 900;
    second.Get();
    ASSERT_EQ(second.ErrorCode(), 0);
    EXPECT_EQ(second.APP.APPOINTMENT[0].str().substr(0, 10), "first copy");
    const auto before = disk.Snapshot();

    second.APP.APPOINTMENT[0] = "second copy";
    second.Put();
    EXPECT_EQ(second.ErrorCode(), 5);
    EXPECT_EQ(second.LastDosError(), c.why);
    second.Clear();
    second.APP.DATE = 901;
    second.Add();
    EXPECT_EQ(second.Error(), "ACCESS DENIED");
    EXPECT_EQ(second.LastDosError(), c.why);
    EXPECT_EQ(disk.Snapshot(), before);
    // The copy goes on reading.
    second.APP.DATE = 900;
    second.Get();
    EXPECT_EQ(second.ErrorCode(), 0);
    EXPECT_EQ(second.APP.APPOINTMENT[0].str().substr(0, 10), "first copy");
  }
}

// A second copy keeps showing days while the first one adds more, splitting
// the key's root and growing the data file: its look ups find every day that
// was saved, never the program stopped over a key or data file it read before.
// A key entry that leads to another day's record: the copy that writes
// rebuilds the key once and finds each day's own record (or none); a second
// copy, which may not write the key, stops naming the key file. Neither shows
// the other day's lines or writes over them.
TEST_F(AppointmentFileTest, KeyThatLeadsToAnotherDayIsRebuiltByTheWriterAndStopsAReader) {
  StartEmpty();
  AddDay(700, "seven hundred");  // slot 1
  AddDay(800, "eight hundred");  // slot 2
  file_.Close();
  Bytes key = disk_.Contents(kKey);
  ASSERT_EQ(U32At(key, 512 + 13 + 8), 2u);  // the leaf's second entry: 800 in slot 2
  key[512 + 13 + 8] = 1;                    // now 800 leads to slot 1, day 700
  disk_.SetContents(kKey, key);
  const Bytes data = disk_.Contents(kData);

  file_.Open();
  ASSERT_EQ(file_.ErrorCode(), 0);
  quendaro::ThrowingFatalStop fatal;
  AppointmentFile second(disk_, fatal, clock_, "/disk");
  second.Open();
  ASSERT_EQ(second.ErrorCode(), 0);
  second.APP.DATE = 800;
  const quendaro::FatalError error = FatalOf([&] { second.Get(); });
  EXPECT_EQ(error.context, kKey);
  EXPECT_EQ(error.code, 38);
  EXPECT_EQ(disk_.Contents(kKey), key) << "the copy that reads writes nothing";
  second.Close();

  ASSERT_TRUE(Lookup(800));
  EXPECT_EQ(file_.APP.APPOINTMENT[0].str().substr(0, 13), "eight hundred");
  EXPECT_EQ(U32At(disk_.Contents(kKey), 512 + 13 + 8), 2u) << "the key was rebuilt";
  ASSERT_TRUE(Lookup(700));
  EXPECT_EQ(file_.APP.APPOINTMENT[0].str().substr(0, 13), "seven hundred");
  EXPECT_EQ(disk_.Contents(kData), data);
}

TEST_F(AppointmentFileTest, SecondCopySeesTheDaysTheFirstKeepsAdding) {
  StartEmpty();
  quendaro::ThrowingFatalStop fatal;
  AppointmentFile second(disk_, fatal, clock_, "/disk");
  second.Open();
  ASSERT_EQ(second.ErrorCode(), 0);
  for (std::int32_t date = 1000; date < 1300; ++date) {
    AddDay(date, "day " + std::to_string(date), date % 3 == 0 ? "remark" : "");
    for (std::int32_t look : {date, 1000 + (date * 7) % (date - 999)}) {
      second.Clear();
      second.APP.DATE = look;
      ASSERT_NO_THROW(second.Get()) << look;
      ASSERT_EQ(second.ErrorCode(), 0) << "day " << look << " after adding " << date;
      EXPECT_EQ(quendaro::TRIM_RIGHT(second.APP.APPOINTMENT[0].str()), "day " + std::to_string(look));
    }
  }
}

TEST_F(AppointmentFileTest, FailedWriteOfAnAdditionStopsTheProgramNamingTheFile) {
  StartEmpty();
  file_.Close();
  platform::FaultInjectingFileServices failing(disk_);
  AppointmentFile file(failing, fatal_, clock_, "/disk");
  file.Open();
  ASSERT_EQ(file.ErrorCode(), 0);
  failing.Arm({platform::FileCall::kWriteAt, 1, platform::Fault::kDiskFull, false, ".DAT"});
  file.APP.DATE = 5;
  quendaro::FatalError error = FatalOf([&] { file.Add(); });
  EXPECT_EQ(error.context, kData + " :39");
  EXPECT_EQ(error.code, 39);
}

// Thousands of additions and rewrites, dates changing too, against a map of
// what each day should hold; every day checked after reopening now and then.
TEST_F(AppointmentFileTest, RandomChangesAgreeWithAModelAcrossReopening) {
  StartEmpty();
  std::mt19937 random(7);
  struct Day {
    std::string line;
    std::string remark;
  };
  std::map<std::int32_t, Day> model;
  auto random_date = [&] { return static_cast<std::int32_t>(random() % 400); };
  auto random_remark = [&] {
    const std::size_t kLengths[] = {0, 1, 100, 252, 253, 300, 375};
    return Remark(kLengths[random() % 7], static_cast<char>('a' + random() % 26));
  };
  for (int step = 0; step < 3000; ++step) {
    const std::int32_t date = random_date();
    const std::string line = "step " + std::to_string(step);
    if (!Lookup(date)) {
      ASSERT_EQ(model.count(date), 0u) << date;
      file_.APP.DATE = date;
      file_.APP.APPOINTMENT[5] = line;
      file_.COMMENTS = random_remark();
      model[date] = {file_.APP.APPOINTMENT[5].str(), file_.COMMENTS.str()};
      file_.Add();
      ASSERT_EQ(file_.ErrorCode(), 0);
    } else {
      ASSERT_EQ(model.count(date), 1u) << date;
      EXPECT_EQ(file_.APP.APPOINTMENT[5].str(), model[date].line);
      ASSERT_EQ(file_.COMMENTS.str(), model[date].remark) << "step " << step;
      Day day = model[date];
      if (random() % 2) day.remark = random_remark();
      day.line = quendaro::Fit(line, 17);
      std::int32_t new_date = date;
      if (random() % 4 == 0) new_date = random_date();
      file_.APP.DATE = new_date;
      file_.APP.APPOINTMENT[5] = day.line;
      file_.COMMENTS = day.remark;
      file_.Put();
      if (new_date != date && model.count(new_date)) {
        ASSERT_EQ(file_.ErrorCode(), 40);
        continue;
      }
      ASSERT_EQ(file_.ErrorCode(), 0);
      model.erase(date);
      model[new_date] = day;
    }
    if (step % 500 == 499) {
      Reopen();
      for (std::int32_t d = 0; d < 400; ++d) {
        ASSERT_EQ(Lookup(d), model.count(d) == 1) << d;
        if (model.count(d)) {
          ASSERT_EQ(file_.COMMENTS.str(), model[d].remark);
        }
      }
    }
  }
}

}  // namespace
}  // namespace storage
