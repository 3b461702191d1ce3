// Key files that are missing, foreign or damaged, and disks that fail: each
// gets its code or its fatal report, never a crash, a hang or a write.

#include <gtest/gtest.h>

#include <functional>

#include "platform/files/fault_injecting_file_services.h"
#include "storage/key_testing.h"

namespace storage {
namespace {

using key_testing::kKeyName;
using Change = std::function<void(std::vector<std::uint8_t>&)>;

constexpr std::int32_t kBase = 50000;

class KeyDamageTest : public key_testing::KeyFileTest {
 protected:
  // A sound key of 4000 entries, three levels, closed; insertion i enters
  // date kBase + 2 * (7i mod 4000) in slot i + 1.
  void SetUp() override {
    CreateAndOpen();
    for (int i = 0; i < 4000; ++i) ASSERT_EQ(key_.Insert(kBase + 2 * ((i * 7) % 4000), i + 1), 0);
    key_.Close();
    sound_ = Contents();
    header_ = KeyHeader(*reinterpret_cast<const KeyBlock*>(sound_.data()));
    ASSERT_EQ(header_.depth(), 3);
  }
  std::vector<std::uint8_t> With(const Change& change) {
    std::vector<std::uint8_t> bytes = sound_;
    change(bytes);
    return bytes;
  }
  // The first child of the root, an inner node.
  std::uint32_t InnerBlock() const { return GetU32(&sound_[header_.root() * 512 + 13]); }

  std::vector<std::uint8_t> sound_;
  KeyHeader header_;
};

TEST_F(KeyDamageTest, MissingFileIsDosCodeTwo) {
  const KeyFileResult r = key_.Open("/disk/NONE.K01");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.dos.code, 2);
  EXPECT_FALSE(key_.IsOpen());
}

TEST_F(KeyDamageTest, HeaderThatDoesNotDescribeThisKeyIsCode38AndLeavesTheFileClosed) {
  const struct {
    const char* what;
    Change change;
  } cases[] = {
      {"short header", [](auto& b) { b.resize(300); }},
      {"entry length 7", [](auto& b) { b[31] = 7; }},
      {"key flags 0x10", [](auto& b) { b[28] = 0x10; }},
      {"components 2", [](auto& b) { b[30] = 2; }},
      {"entries per node 61", [](auto& b) { b[29] = 61; }},
      {"depth 0", [](auto& b) { PutU16(&b[33], 0); }},
      {"depth 40", [](auto& b) { PutU16(&b[33], 40); }},
      {"root 0", [](auto& b) { PutU32(&b[0], 0); }},
      {"root beyond the block count", [](auto& b) { PutU32(&b[0], GetU32(&b[8]) + 1); }},
      {"last leaf 0", [](auto& b) { PutU32(&b[12], 0); }},
      {"block count beyond the file", [](auto& b) { PutU32(&b[8], GetU32(&b[8]) + 1); }},
      {"block count 0", [](auto& b) { PutU32(&b[8], 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> bytes = With(c.change);
    disk_.SetContents(kKeyName, bytes);
    const KeyFileResult r = key_.Open(kKeyName);
    EXPECT_EQ(r.code, 38);
    EXPECT_FALSE(key_.IsOpen());
    EXPECT_EQ(disk_.open_handles(), 0);
    EXPECT_EQ(Contents(), bytes);
  }
}

TEST_F(KeyDamageTest, UnreadableRootStopsTheOpenWithCode38) {
  disk_.SetContents(kKeyName, With([&](auto& b) { b[header_.root() * 512] = 63; }));
  const quendaro::FatalError e = StopOf([&] { (void)key_.Open(kKeyName); });
  EXPECT_EQ(e.code, 38);
  EXPECT_EQ(e.context, kKeyName);
  EXPECT_EQ(disk_.open_handles(), 0);
}

// Damage below the root is met by the operations: each stops with code 38
// naming the key file and writes nothing.
TEST_F(KeyDamageTest, DamagedNodesStopLookupsAndChangesWithCode38) {
  const std::uint32_t inner = InnerBlock();
  const std::uint32_t leaf = GetU32(&sound_[inner * 512 + 13]);
  const std::uint32_t root = header_.root();
  KeyValue first_high;
  std::copy(&sound_[inner * 512 + 17], &sound_[inner * 512 + 21], first_high.begin());
  const std::int32_t above_first_leaf = DateOfKeyValue(first_high) + 1;  // dates are even
  const struct {
    const char* what;
    Change change;
    std::function<void(KeyFile&)> action;
  } cases[] = {
      {"child block 0", [&](auto& b) { PutU32(&b[inner * 512 + 13], 0); },
       [](KeyFile& k) { (void)k.Find(kBase); }},
      {"child block beyond the block count", [&](auto& b) { PutU32(&b[inner * 512 + 13], 100000); },
       [](KeyFile& k) { (void)k.Insert(kBase + 1, 9000); }},
      {"leaf entry count above 62", [&](auto& b) { b[leaf * 512] = 200; },
       [](KeyFile& k) { (void)k.Find(kBase); }},
      // A root whose next link names itself: a look up beyond the last
      // entry follows it, and must end.
      {"next cycle on the root level", [&](auto& b) { PutU32(&b[root * 512 + 1], root); },
       [](KeyFile& k) { (void)k.Find(kBase + 100000); }},
      // The root's first child names the root: a descent would come back to
      // it, or read it as a node of the level below, and find nothing.
      {"the root's first child names the root, look up",
       [&](auto& b) { PutU32(&b[root * 512 + 13], root); },
       [](KeyFile& k) { (void)k.Find(kBase); }},
      {"the root's first child names the root, insert",
       [&](auto& b) { PutU32(&b[root * 512 + 13], root); },
       [](KeyFile& k) { (void)k.Insert(kBase + 1, 9000); }},
      {"an inner node's first child names the root",
       [&](auto& b) { PutU32(&b[inner * 512 + 13], root); },
       [](KeyFile& k) { (void)k.Find(kBase); }},
      // The inner entry says its child goes higher than it does: an insert
      // just above the child's real highest value finds no place.
      {"highest value too high",
       [&](auto& b) {
         const KeyValue v = DateKeyValue(above_first_leaf + 2);
         std::copy(v.begin(), v.end(), &b[inner * 512 + 17]);
       },
       [&](KeyFile& k) { (void)k.Insert(above_first_leaf, 9000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    disk_.SetContents(kKeyName, With(c.change));
    ASSERT_TRUE(key_.Open(kKeyName).ok());
    const std::vector<std::uint8_t> opened = Contents();
    const quendaro::FatalError e = StopOf([&] { c.action(key_); });
    EXPECT_EQ(e.code, 38);
    EXPECT_EQ(e.context, kKeyName);
    EXPECT_EQ(Contents(), opened);
    key_.Close();
  }
}

TEST_F(KeyDamageTest, FailingDiskStopsWithTheDosErrorNamingTheKeyFile) {
  const struct {
    platform::FileCall call;
    platform::Fault fault;
    int code;
  } cases[] = {
      {platform::FileCall::kReadAt, platform::Fault::kIoError, 30},
      {platform::FileCall::kWriteAt, platform::Fault::kDiskFull, 39},
      {platform::FileCall::kWriteAt, platform::Fault::kIoError, 29},
      {platform::FileCall::kCommit, platform::Fault::kIoError, 29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::FileCallName(c.call));
    disk_.SetContents(kKeyName, sound_);
    platform::FaultInjectingFileServices failing(disk_);
    KeyFile key(failing, fatal_);
    ASSERT_TRUE(key.Open(kKeyName).ok());
    failing.Arm(platform::FaultPlan(c.call, 1, c.fault));
    const quendaro::FatalError e = StopOf([&] { (void)key.Insert(kBase + 1, 9000); });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.dos_error, c.code);
    EXPECT_EQ(e.context, kKeyName + " :" + std::to_string(c.code));
  }
}

TEST_F(KeyDamageTest, ReadOnlyFileIsOpenedForLookupsOnly) {
  disk_.SetContents(kKeyName, sound_);
  disk_.SetReadOnly(kKeyName, true);
  ASSERT_TRUE(key_.Open(kKeyName).ok());
  EXPECT_EQ(key_.Find(kBase + 2 * 7), 2u);  // insertion 1 entered date kBase + 2 * 7
  EXPECT_EQ(StopOf([&] { (void)key_.Insert(kBase + 1, 9000); }).code, 5);
  EXPECT_EQ(Contents(), sound_);
}

// A second copy of the program finds the key file held: it may read, not write.
TEST_F(KeyDamageTest, SecondOpenerWhileTheFileIsHeldGetsReadOnlyAccess) {
  disk_.SetContents(kKeyName, sound_);
  ASSERT_TRUE(key_.Open(kKeyName).ok());
  KeyFile second(disk_, fatal_);
  ASSERT_TRUE(second.Open(kKeyName).ok());
  EXPECT_EQ(second.Find(kBase + 2 * 7), 2u);
  EXPECT_EQ(StopOf([&] { (void)second.Insert(kBase + 1, 9000); }).code, 5);
  EXPECT_EQ(key_.Insert(kBase + 1, 9000), 0);  // the holder still writes
}

using KeyLinkTest = key_testing::KeyFileTest;

// A full leaf whose previous link does not name the leaf left of it on the
// path: the shift to the left neighbour is refused as damage.
TEST_F(KeyLinkTest, WrongPreviousLinkStopsAShiftWithCode38) {
  CreateAndOpen();
  for (int j = 62; j >= 0; --j) Insert(kBase + 2 * j, 63 - j);  // leaves 2 (32) and 1 (31)
  for (int k = 1; k <= 31; ++k) Insert(kBase + 2 * (32 + k) + 1, 100 + k);  // leaf 1 full
  key_.Close();
  std::vector<std::uint8_t> bytes = Contents();
  ASSERT_EQ(bytes[512], 62);
  PutU32(&bytes[512 + key_node::kPrevious], 3);  // the root
  disk_.SetContents(kKeyName, bytes);
  ASSERT_TRUE(key_.Open(kKeyName).ok());
  EXPECT_EQ(StopOf([&] { (void)key_.Insert(kBase + 65, 200); }).code, 38);
  EXPECT_EQ(Contents(), bytes);
}

}  // namespace
}  // namespace storage
