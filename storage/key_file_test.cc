#include "storage/key_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/key_testing.h"

namespace storage {
namespace {

using key_testing::Entry;
using key_testing::HeaderBlock;
using key_testing::Image;
using key_testing::kKeyName;
using key_testing::NodeBlock;

constexpr std::int32_t kBase = 68670;  // 1 January 1989

TEST(KeyValue, IsTheSignedDateMostSignificantByteFirstWithTheTopBitInverted) {
  const struct {
    std::int32_t date;
    KeyValue bytes;
  } cases[] = {
      {0, {0x80, 0x00, 0x00, 0x00}},        {-1, {0x7F, 0xFF, 0xFF, 0xFF}},
      {68670, {0x80, 0x01, 0x0C, 0x3E}},    {109211, {0x80, 0x01, 0xAA, 0x9B}},
      {INT32_MIN, {0x00, 0x00, 0x00, 0x00}}, {INT32_MAX, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateKeyValue(c.date), c.bytes) << c.date;
    EXPECT_EQ(DateOfKeyValue(c.bytes), c.date);
  }
  // Unsigned comparison of the bytes orders as the numbers.
  const std::int32_t ordered[] = {INT32_MIN, -70000, -256, -1, 0, 1, 255, 256, 68670, INT32_MAX};
  for (std::size_t i = 1; i < std::size(ordered); ++i) {
    EXPECT_LT(DateKeyValue(ordered[i - 1]), DateKeyValue(ordered[i])) << ordered[i];
  }
}

using KeyFileTest = key_testing::KeyFileTest;

TEST_F(KeyFileTest, CreatedEmptyKeyIsTheHeaderAndOneBlockOfZeros) {
  ASSERT_TRUE(key_.Create(kKeyName).ok());
  const std::vector<std::uint8_t> bytes = Contents();
  ASSERT_EQ(bytes.size(), 1024u);
  const std::vector<std::uint8_t> head = {
      0x01, 0, 0, 0,  // root block 1
      0,    0, 0, 0,  // entry count
      0x01, 0, 0, 0,  // block count
      0x01, 0, 0, 0,  // last leaf
      0,    0, 0, 0,  // last slot
      0,    0, 0, 0,  // first slot
      0,    0, 0, 0,  // reserved
      0x40, 62, 1,    // key flags, entries per node, components
      0x08, 0,        // entry length
      0x01, 0,        // depth
  };
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 35), head);
  EXPECT_TRUE(std::all_of(bytes.begin() + 35, bytes.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(disk_.DurableContents(kKeyName), bytes);
  EXPECT_FALSE(key_.IsOpen());
  ExpectSound();
}

TEST_F(KeyFileTest, LeafEntryIsSlotThenKeyValue) {
  CreateAndOpen();
  Insert(kBase, 3);
  const std::vector<std::uint8_t> bytes = Contents();
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 512 + 13, bytes.begin() + 512 + 21),
            (std::vector<std::uint8_t>{0x03, 0x00, 0x00, 0x00, 0x80, 0x01, 0x0C, 0x3E}));
  EXPECT_EQ(bytes, Image({HeaderBlock(1, 1, 1, 1, 3, 3, 1), NodeBlock(0, 0, 0, {Entry(3, kBase)})}));
  EXPECT_EQ(disk_.DurableContents(kKeyName), bytes);
}

TEST_F(KeyFileTest, RisingDatesFillBlockOneThenGrowANewLastLeafAndRoot) {
  CreateAndOpen();
  std::vector<KeyEntry> leaf;
  for (int i = 0; i < 62; ++i) {
    Insert(kBase + i, i + 1);
    leaf.push_back(Entry(i + 1, kBase + i));
  }
  EXPECT_EQ(Contents(), Image({HeaderBlock(1, 62, 1, 1, 62, 1, 1), NodeBlock(0, 0, 0, leaf)}));

  Insert(kBase + 62, 63);
  EXPECT_EQ(Contents(), Image({
                            HeaderBlock(3, 63, 3, 2, 63, 1, 2),
                            NodeBlock(2, 0, 3, leaf),
                            NodeBlock(0, 1, 3, {Entry(63, kBase + 62)}),
                            NodeBlock(0, 0, 0, {Entry(1, kBase + 61), Entry(2, kBase + 62)}),
                        }));
}

TEST_F(KeyFileTest, FallingDatesSplitTheFullLeafGivingTheNewLeftLeafHalfPlusTheNewEntry) {
  CreateAndOpen();
  // Insertion i enters date kBase + 62 - i in slot i + 1: date kBase + j is in slot 63 - j.
  for (int i = 0; i < 63; ++i) Insert(kBase + 62 - i, i + 1);
  std::vector<KeyEntry> left, right;
  for (int j = 0; j <= 31; ++j) left.push_back(Entry(63 - j, kBase + j));
  for (int j = 32; j <= 62; ++j) right.push_back(Entry(63 - j, kBase + j));
  EXPECT_EQ(Contents(), Image({
                            HeaderBlock(3, 63, 3, 1, 1, 63, 2),
                            NodeBlock(0, 2, 3, right),
                            NodeBlock(1, 0, 3, left),
                            NodeBlock(0, 0, 0, {Entry(2, kBase + 31), Entry(1, kBase + 62)}),
                        }));
}

// A full single leaf of the even dates kBase + 2j (slot j + 1, j = 0 ... 61)
// takes an odd date at leaf position p: the new left leaf gets the first 31
// entries, and the new entry when p <= 31.
TEST_F(KeyFileTest, LeafSplitPlacesTheNewEntryByItsPosition) {
  for (const int p : {1, 30, 31, 32, 61}) {
    SCOPED_TRACE(p);
    platform::MemoryFileServices disk;
    KeyFile key(disk, fatal_);
    ASSERT_TRUE(key.Create(kKeyName).ok());
    ASSERT_TRUE(key.Open(kKeyName).ok());
    std::vector<KeyEntry> all;
    for (int j = 0; j < 62; ++j) {
      ASSERT_EQ(key.Insert(kBase + 2 * j, j + 1), 0);
      all.push_back(Entry(j + 1, kBase + 2 * j));
    }
    const std::int32_t date = kBase + 2 * p - 1;
    ASSERT_EQ(key.Insert(date, 100), 0);
    all.insert(all.begin() + p, Entry(100, date));
    const int in_left = p <= 31 ? 32 : 31;
    const std::vector<KeyEntry> left(all.begin(), all.begin() + in_left);
    const std::vector<KeyEntry> right(all.begin() + in_left, all.end());
    EXPECT_EQ(disk.Contents(kKeyName),
              Image({
                  HeaderBlock(3, 63, 3, 1, 62, 1, 2),
                  NodeBlock(0, 2, 3, right),
                  NodeBlock(1, 0, 3, left),
                  NodeBlock(0, 0, 0,
                            {{2, left.back().value}, Entry(1, kBase + 122)}),
              }));
  }
}

TEST_F(KeyFileTest, FullLeafPassesItsFirstEntryToAPreviousLeafWithRoom) {
  CreateAndOpen();
  // Leaves 2 (32 entries) and 1 (31 entries) as in the falling split, dates
  // kBase + 2j; then fill leaf 1 with odd dates from kBase + 67 on and one
  // date beyond the end.
  for (int j = 62; j >= 0; --j) Insert(kBase + 2 * j, 63 - j);
  for (int k = 1; k <= 30; ++k) Insert(kBase + 2 * (32 + k) + 1, 100 + k);
  Insert(kBase + 200, 300);
  std::vector<std::uint8_t> before = Contents();
  ASSERT_EQ(before[512], 62);   // leaf 1 is full
  ASSERT_EQ(before[1024], 32);  // leaf 2 has room
  // kBase + 65 goes to position 1 of leaf 1.
  Insert(kBase + 65, 200);
  const std::vector<std::uint8_t> after = Contents();
  EXPECT_EQ(after.size(), before.size());  // no new block
  EXPECT_EQ(after[512], 62);
  EXPECT_EQ(after[1024], 33);
  // Leaf 2's last entry is now leaf 1's old first (kBase + 64, slot 63 - 32),
  // and the root's entry for leaf 2 carries it.
  KeyNode leaf1, leaf2, root;
  std::copy(after.begin() + 512, after.begin() + 1024, leaf1.bytes().begin());
  std::copy(after.begin() + 1024, after.begin() + 1536, leaf2.bytes().begin());
  std::copy(after.begin() + 1536, after.begin() + 2048, root.bytes().begin());
  EXPECT_EQ(leaf2.entry(32).pointer, 31u);
  EXPECT_EQ(leaf2.highest(), DateKeyValue(kBase + 64));
  EXPECT_EQ(root.entry(0).value, DateKeyValue(kBase + 64));
  EXPECT_EQ(leaf1.entry(0).pointer, 200u);
  EXPECT_EQ(key_.Find(kBase + 65), 200u);
  EXPECT_EQ(key_.Find(kBase + 64), 31u);
  ExpectSound();
}

TEST_F(KeyFileTest, DuplicateDateIsRefusedAndNothingIsWritten) {
  CreateAndOpen();
  Insert(kBase, 1);
  const std::vector<std::uint8_t> before = Contents();
  const int commits = disk_.commits();
  EXPECT_EQ(key_.Insert(kBase, 2), 40);
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(disk_.commits(), commits);
  EXPECT_EQ(key_.Find(kBase), 1u);
}

TEST_F(KeyFileTest, LookupOfAnAbsentDateFindsNothingAndWritesNothing) {
  CreateAndOpen();
  EXPECT_EQ(key_.Find(kBase), std::nullopt);  // empty key
  for (int i = 0; i < 200; ++i) Insert(kBase + 2 * i, i + 1);
  const std::vector<std::uint8_t> before = Contents();
  for (std::int32_t date : {kBase - 1, kBase + 1, kBase + 201, kBase + 399, kBase + 1000, 0}) {
    EXPECT_EQ(key_.Find(date), std::nullopt) << date;
  }
  EXPECT_EQ(key_.Find(kBase + 398), 200u);
  EXPECT_EQ(Contents(), before);
}

TEST_F(KeyFileTest, DeletingEveryEntryLeavesAnEmptyRootLeafAndZeroedBlocks) {
  CreateAndOpen();
  for (int i = 0; i < 200; ++i) Insert(kBase + i, i + 1);
  for (int i = 0; i < 200; ++i) {
    key_.Delete(kBase + i, i + 1);
    ExpectSound();
    EXPECT_EQ(key_.entry_count(), static_cast<std::uint32_t>(199 - i));
    EXPECT_EQ(key_.first_slot(), i < 199 ? static_cast<std::uint32_t>(i + 2) : 0u);
    EXPECT_EQ(key_.last_slot(), i < 199 ? 200u : 0u);
  }
  const std::vector<std::uint8_t> bytes = Contents();
  const KeyHeader header(*reinterpret_cast<const KeyBlock*>(bytes.data()));
  EXPECT_EQ(header.depth(), 1);
  EXPECT_EQ(header.entry_count(), 0u);
  EXPECT_EQ(header.last_leaf(), header.root());
  EXPECT_TRUE(std::all_of(bytes.begin() + 512, bytes.end(), [](std::uint8_t b) { return b == 0; }));
  // The empty key takes new entries in its root leaf.
  Insert(kBase + 5, 7);
  EXPECT_EQ(key_.Find(kBase + 5), 7u);
  ExpectSound();
}

TEST_F(KeyFileTest, DeletingTheLastLeafsOnlyEntryUnlinksItAndCollapsesTheRoot) {
  CreateAndOpen();
  for (int i = 0; i < 63; ++i) Insert(kBase + i, i + 1);  // leaves 1 and 2, root 3
  key_.Delete(kBase + 62, 63);
  std::vector<KeyEntry> leaf;
  for (int i = 0; i < 62; ++i) leaf.push_back(Entry(i + 1, kBase + i));
  // Leaf 2 and the old root are zeros; leaf 1 is the root again, its links 0.
  EXPECT_EQ(Contents(), Image({HeaderBlock(1, 62, 3, 1, 62, 1, 1), NodeBlock(0, 0, 0, leaf),
                               KeyBlock{}, KeyBlock{}}));
  ExpectSound();
  Insert(kBase + 62, 63);  // blocks are not reused: the new leaf is 4, the root 5
  EXPECT_EQ(Contents().size(), 6u * 512);
  ExpectSound();
}

TEST_F(KeyFileTest, DeletingTheLastEntryOfANodeLowersTheParentsHighestValue) {
  CreateAndOpen();
  for (int i = 0; i < 100; ++i) Insert(kBase + i, i + 1);  // leaf 1 holds the first 62
  key_.Delete(kBase + 61, 62);
  ExpectSound();
  EXPECT_EQ(key_.Find(kBase + 61), std::nullopt);
  EXPECT_EQ(key_.Find(kBase + 60), 61u);
  EXPECT_EQ(key_.Find(kBase + 62), 63u);
}

TEST_F(KeyFileTest, DeleteOfAnAbsentEntryStopsTheProgramWithCode46) {
  CreateAndOpen();
  Insert(kBase, 1);
  const std::vector<std::uint8_t> before = Contents();
  for (const auto& [date, slot] : {std::pair{kBase, 2}, std::pair{kBase + 1, 1}}) {
    const quendaro::FatalError e = StopOf([&] { key_.Delete(date, slot); });
    EXPECT_EQ(e.code, 46);
    EXPECT_EQ(e.context, kKeyName);
    EXPECT_EQ(Contents(), before);
  }
}

TEST_F(KeyFileTest, EntriesSurviveClosingAndReopening) {
  CreateAndOpen();
  for (int i = 0; i < 500; ++i) Insert(kBase + (i * 7919) % 1000, i + 1);
  key_.Delete(kBase + 7919 % 1000, 2);
  key_.Close();
  EXPECT_FALSE(key_.IsOpen());
  disk_.PowerLoss();  // all that was written was committed
  ASSERT_TRUE(key_.Open(kKeyName).ok());
  for (int i = 0; i < 500; ++i) {
    const std::int32_t date = kBase + (i * 7919) % 1000;
    EXPECT_EQ(key_.Find(date), i == 1 ? std::nullopt : std::optional<std::uint32_t>(i + 1));
  }
  EXPECT_EQ(key_.entry_count(), 499u);
  ExpectSound();
}

}  // namespace
}  // namespace storage
