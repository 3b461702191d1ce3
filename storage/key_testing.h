/*
 * Expected file contents are composed here from separate blocks and compared with what the key
 * file really wrote. HeaderBlock and NodeBlock set fields through the same classes the tree uses,
 * and Image joins their results into one file. KeyFileTest runs a KeyFile on a disk in memory,
 * where Contents gives the bytes to compare. CreateAndOpen must come before a test inserts
 * entries.
 */
#pragma once
// Helpers of the key file tests: a key file on the memory disk, and the
// expected bytes of header and node blocks built field by field.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/memory_file_services.h"
#include "shell/fatal.h"
#include "storage/key_check.h"
#include "storage/key_file.h"
#include "storage/key_node.h"
#include "storage/key_tree.h"

namespace storage::key_testing {

inline const std::string kKeyName = "/disk/QUENDARO.K01";
inline const std::string kSortName = "/disk/QUENDARO.KTP";

// The last slot comes before the first slot in the arguments. The key description is kept from
// Empty, so HeaderBlock(1, 0, 1, 1, 0, 0, 1) gives the same bytes as an empty key's header.
inline KeyBlock HeaderBlock(std::uint32_t root, std::uint32_t entries, std::uint32_t blocks,
                            std::uint32_t last_leaf, std::uint32_t last_slot,
                            std::uint32_t first_slot, std::uint16_t depth) {
  KeyHeader h = KeyHeader::Empty();
  h.set_root(root);
  h.set_entry_count(entries);
  h.set_block_count(blocks);
  h.set_last_leaf(last_leaf);
  h.set_last_slot(last_slot);
  h.set_first_slot(first_slot);
  h.set_depth(depth);
  return h.bytes();
}

// A leaf entry (slot, date) or an inner entry (child, highest date).
inline KeyEntry Entry(std::uint32_t pointer, std::int32_t date) {
  return {pointer, DateKeyValue(date)};
}

inline KeyBlock NodeBlock(std::uint32_t next, std::uint32_t previous, std::uint32_t parent,
                          const std::vector<KeyEntry>& entries) {
  KeyNode n;
  for (const KeyEntry& e : entries) n.Append(e);
  n.set_next(next);
  n.set_previous(previous);
  n.set_parent(parent);
  return n.bytes();
}

// A block's place in the list is its block number: the header goes first, and in {header, a, b}
// node 2 is b.
inline std::vector<std::uint8_t> Image(const std::vector<KeyBlock>& blocks) {
  std::vector<std::uint8_t> bytes;
  for (const KeyBlock& b : blocks) bytes.insert(bytes.end(), b.begin(), b.end());
  return bytes;
}

inline std::vector<std::string> ProblemTexts(const std::vector<KeyProblem>& problems) {
  std::vector<std::string> texts;
  for (const KeyProblem& p : problems) texts.push_back(KeyProblemText(p));
  return texts;
}

// The records of a data file, as a rebuild reads them.
class VectorSource : public KeySource {
 public:
  explicit VectorSource(std::vector<std::pair<std::int32_t, std::uint32_t>> records)
      : records_(std::move(records)) {}
  bool Next(std::int32_t* date, std::uint32_t* slot) override {
    // At the end date and slot are left untouched.
    if (at_ == records_.size()) return false;
    *date = records_[at_].first;
    *slot = records_[at_].second;
    ++at_;
    return true;
  }

 private:
  std::vector<std::pair<std::int32_t, std::uint32_t>> records_;
  std::size_t at_ = 0;
};

class KeyFileTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves only this helper; the calling test runs on.
  void CreateAndOpen() {
    ASSERT_TRUE(key_.Create(kKeyName).ok());
    ASSERT_TRUE(key_.Open(kKeyName).ok());
  }
  std::vector<std::uint8_t> Contents() const { return disk_.Contents(kKeyName); }
  // Comparing texts, not a count, makes a failure print the problems found.
  void ExpectSound() const {
    EXPECT_EQ(ProblemTexts(CheckKeyImage(Contents())), std::vector<std::string>{});
  }
  void Insert(std::int32_t date, std::uint32_t slot) { ASSERT_EQ(key_.Insert(date, slot), 0); }
  // The fatal report of `action`, which must stop the program.
  template <typename F>
  quendaro::FatalError StopOf(F action) {
    try {
      action();
    } catch (const quendaro::FatalStopped& stopped) {
      return stopped.error;
    }
    // Reached only when the action returned normally. The failure is recorded and the caller goes
    // on with a default report.
    ADD_FAILURE() << "the program did not stop";
    return {};
  }

  // The disk and the fatal stop are declared before key_, which is built from them, and so are
  // also destroyed after it.
  platform::MemoryFileServices disk_;
  quendaro::ThrowingFatalStop fatal_;
  KeyFile key_{disk_, fatal_};
};

}  // namespace storage::key_testing
