/*
 * Tests the key file check by damaging a sound key image one way at a time. Before each test the
 * fixture rebuilds a key on the test disk and keeps its bytes; the tests alter copies and look for
 * the expected block and text among the problems reported. Further tests cover the sound image, a
 * missing file and links that run in circles.
 */
#include "storage/key_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "storage/key_testing.h"

namespace storage {
namespace {

using key_testing::kKeyName;
using ::testing::Contains;

// A rebuilt key of 300 entries: root 1 over leaves 2 ... 6 (62, 62, 62, 62, 52).
class KeyCheckTest : public key_testing::KeyFileTest {
 protected:
  void SetUp() override {
    std::vector<std::pair<std::int32_t, std::uint32_t>> records;
    // Dates lie 3 apart and slots run 1 to 300 in date order, so the header's first slot is 1 and
    // its last slot 300; the slot cases below rely on that.
    for (int i = 0; i < 300; ++i) records.push_back({40000 + 3 * i, i + 1});
    key_testing::VectorSource source(records);
    key_.Rebuild(kKeyName, source);
    key_.Close();
    // Header and blocks 1 to 6 make 7 * 512 = 3584 bytes.
    sound_ = Contents();
  }
  std::vector<std::uint8_t> sound_;
};

// An entry is 4 bytes of child block or slot, then 4 of key value; entry 1 of block 3 starts at
// 1536 + 13 + 8 = 1557.
std::uint8_t* Entry(std::vector<std::uint8_t>& b, std::uint32_t block, int i) {
  return &b[block * 512 + 13 + 8 * i];
}

TEST_F(KeyCheckTest, SoundFileHasNoProblems) {
  EXPECT_EQ(CheckKeyImage(sound_), std::vector<KeyProblem>{});
  EXPECT_EQ(CheckKeyFile(disk_, kKeyName), std::vector<KeyProblem>{});
}

TEST_F(KeyCheckTest, EachDamageIsReportedAtItsBlock) {
  // Within a node, byte 0 is the entry count, then come next at 1, previous at 5 and parent at 9.
  const struct {
    KeyProblem problem;
    std::function<void(std::vector<std::uint8_t>&)> change;
  } cases[] = {
      {{0, "file shorter than the header block"}, [](auto& b) { b.resize(100); }},
      {{0, "reserved bytes are not zero"}, [](auto& b) { b[24] = 1; }},
      {{0, "key flags are not 0x40"}, [](auto& b) { b[28] = 0; }},
      {{0, "block count goes beyond the end of the file"}, [](auto& b) { b.resize(6 * 512); }},
      {{0, "blocks in the file beyond the block count"}, [](auto& b) { b.resize(8 * 512); }},
      {{0, "last leaf out of range"}, [](auto& b) { PutU32(&b[12], 0); }},
      {{0, "root block out of range"}, [](auto& b) { PutU32(&b[0], 7); }},
      {{0, "entry count does not match the leaves"}, [](auto& b) { PutU32(&b[4], 301); }},
      {{0, "last leaf is not the rightmost leaf"}, [](auto& b) { PutU32(&b[12], 5); }},
      {{0, "last slot is not the slot of the last entry"}, [](auto& b) { PutU32(&b[16], 1); }},
      {{0, "first slot is not the slot of the first entry"}, [](auto& b) { PutU32(&b[20], 2); }},
      {{3, "entries out of order"},
       [](auto& b) { std::swap_ranges(Entry(b, 3, 0), Entry(b, 3, 1), Entry(b, 3, 1)); }},
      {{3, "a key value twice"},
       [](auto& b) { std::copy(Entry(b, 3, 0) + 4, Entry(b, 3, 0) + 8, Entry(b, 3, 1) + 4); }},
      {{3, "entry count above 62"}, [](auto& b) { b[3 * 512] = 63; }},
      {{2, "node without entries"}, [](auto& b) { b[2 * 512] = 0; }},
      {{4, "next does not name the right neighbour"}, [](auto& b) { PutU32(&b[4 * 512 + 1], 6); }},
      {{4, "previous does not name the left neighbour"},
       [](auto& b) { PutU32(&b[4 * 512 + 5], 0); }},
      {{5, "parent does not name the node that holds its entry"},
       [](auto& b) { PutU32(&b[5 * 512 + 9], 0); }},
      {{6, "bytes after the entries are not zero"}, [](auto& b) { b[6 * 512 + 511] = 1; }},
      {{2, "parent entry does not carry the highest value"}, [](auto& b) { Entry(b, 1, 0)[7] ^= 1; }},
      {{1, "child block reached twice"}, [](auto& b) { PutU32(Entry(b, 1, 1), 2); }},
      {{3, "block outside the tree is not zeros"}, [](auto& b) { PutU32(Entry(b, 1, 1), 2); }},
      {{1, "child block out of range"}, [](auto& b) { PutU32(Entry(b, 1, 4), 99); }},
      {{1, "child block out of range"}, [](auto& b) { PutU32(Entry(b, 1, 4), 0); }},
      {{1, "entries out of order"}, [](auto& b) { Entry(b, 1, 1)[4] = 0; }},
      {{7, "block outside the tree is not zeros"},
       [](auto& b) {
         b.resize(8 * 512);
         b[7 * 512 + 100] = 1;
         // Counting block 7 in the header keeps the block count in step with the longer file,
         // leaving the stray byte as the damage.
         PutU32(&b[8], 7);
       }},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes = sound_;
    c.change(bytes);
    // One change may cause several problems: naming child 2 twice is expected both at block 1 and
    // at the orphaned block 3.
    EXPECT_THAT(CheckKeyImage(bytes), Contains(c.problem)) << KeyProblemText(c.problem);
  }
}

TEST_F(KeyCheckTest, MissingFileIsOneProblem) {
  EXPECT_EQ(CheckKeyFile(disk_, "/disk/NONE.K01"),
            (std::vector<KeyProblem>{{0, "cannot open the file"}}));
}

// Whatever the bytes say, the check ends: links and children in cycles.
TEST_F(KeyCheckTest, CyclesEnd) {
  std::vector<std::uint8_t> bytes = sound_;
  for (std::uint32_t b = 2; b <= 6; ++b) {
    PutU32(&bytes[b * 512 + 1], b);
    // The slot field of each leaf's first entry now names the root.
    PutU32(Entry(bytes, b, 0), 1);
  }
  // A depth of 32 instead of 2 makes the leaves pass for inner nodes, so those slots read as
  // children.
  PutU16(&bytes[33], 32);
  EXPECT_FALSE(CheckKeyImage(bytes).empty());
}

}  // namespace
}  // namespace storage
