// The key file against a std::map: random inserts, deletes, date changes and
// look ups, with the invariant check after every step and the file reopened
// from the disk now and then.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include "storage/key_testing.h"

namespace storage {
namespace {

using key_testing::kKeyName;
using key_testing::ProblemTexts;

constexpr std::int32_t kBase = 60000;

class KeyModelTest : public key_testing::KeyFileTest {
 protected:
  void ExpectAgrees(std::int32_t from, std::int32_t to) {
    for (std::int32_t d = from; d < to; ++d) {
      const auto it = model_.find(d);
      const std::optional<std::uint32_t> want =
          it == model_.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
      ASSERT_EQ(key_.Find(d), want) << d;
    }
    ASSERT_EQ(key_.entry_count(), model_.size());
    if (!model_.empty()) {
      EXPECT_EQ(key_.first_slot(), model_.begin()->second);
      EXPECT_EQ(key_.last_slot(), model_.rbegin()->second);
    }
  }
  void ExpectSoundNow() {
    const std::vector<std::string> problems = ProblemTexts(CheckKeyImage(Contents()));
    ASSERT_EQ(problems, std::vector<std::string>{});
  }

  std::map<std::int32_t, std::uint32_t> model_;  // date -> slot
};

TEST_F(KeyModelTest, InsertsInRisingFallingAndRandomOrderKeepEveryInvariant) {
  constexpr int kCount = 4000;  // three levels
  for (const char* order : {"rising", "falling", "random"}) {
    SCOPED_TRACE(order);
    model_.clear();
    CreateAndOpen();
    std::vector<std::int32_t> dates(kCount);
    std::iota(dates.begin(), dates.end(), kBase);
    if (order[0] == 'f') std::reverse(dates.begin(), dates.end());
    if (order[0] == 'r' && order[1] == 'a') std::shuffle(dates.begin(), dates.end(), std::mt19937(7));
    for (int i = 0; i < kCount; ++i) {
      ASSERT_EQ(key_.Insert(dates[i], i + 1), 0);
      model_[dates[i]] = i + 1;
      ExpectSoundNow();
    }
    const KeyHeader header(*reinterpret_cast<const KeyBlock*>(Contents().data()));
    EXPECT_EQ(header.depth(), 3);
    ExpectAgrees(kBase - 1, kBase + kCount + 1);
  }
}

TEST_F(KeyModelTest, RandomChangesAgreeWithAMapAndARebuildHoldsTheSameEntries) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    model_.clear();
    CreateAndOpen();
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::uint32_t next_slot = 1;
    constexpr std::int32_t kRange = 3000;
    for (int step = 0; step < 3000; ++step) {
      const int what = pick(10);
      const std::int32_t date = kBase + pick(kRange);
      if (what < 5 || model_.empty()) {  // add a record
        const int code = key_.Insert(date, next_slot);
        ASSERT_EQ(code, model_.count(date) ? 40 : 0);
        if (code == 0) model_[date] = next_slot++;
      } else if (what < 7) {  // a record is removed from the key
        auto it = std::next(model_.begin(), pick(static_cast<int>(model_.size())));
        key_.Delete(it->first, it->second);
        model_.erase(it);
      } else if (what < 9) {  // a rewrite changes a record's date
        auto it = std::next(model_.begin(), pick(static_cast<int>(model_.size())));
        if (key_.Contains(date)) continue;
        const std::uint32_t slot = it->second;
        key_.Delete(it->first, slot);
        ASSERT_EQ(key_.Insert(date, slot), 0);
        model_.erase(it);
        model_[date] = slot;
      } else {
        const auto it = model_.find(date);
        ASSERT_EQ(key_.Find(date), it == model_.end() ? std::nullopt
                                                       : std::optional<std::uint32_t>(it->second));
      }
      ExpectSoundNow();
      if (step % 500 == 499) {
        ExpectAgrees(kBase - 1, kBase + kRange + 1);
        key_.Close();
        disk_.PowerLoss();  // only what was committed is there
        ASSERT_TRUE(key_.Open(kKeyName).ok());
      }
    }
    ExpectAgrees(kBase - 1, kBase + kRange + 1);

    // Rebuild the same records (read in slot order) into the key file.
    std::vector<std::pair<std::int32_t, std::uint32_t>> records(model_.begin(), model_.end());
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    key_testing::VectorSource source(records);
    key_.Rebuild(kKeyName, source);
    ExpectSoundNow();
    ExpectAgrees(kBase - 1, kBase + kRange + 1);
  }
}

// A key file whose parent links are stale (written by a program that took
// them on trust) is still kept correct: the upward steps follow the path.
TEST_F(KeyModelTest, StaleParentLinksDoNotMisleadLaterChanges) {
  CreateAndOpen();
  std::mt19937 random(11);
  std::uint32_t slot = 1;
  while (model_.size() < 2000) {
    const std::int32_t date = kBase + static_cast<std::int32_t>(random() % 5000);
    if (key_.Insert(date, slot) == 0) model_[date] = slot++;
  }
  key_.Close();
  std::vector<std::uint8_t> bytes = Contents();
  const KeyHeader header(*reinterpret_cast<const KeyBlock*>(bytes.data()));
  for (std::uint32_t b = 1; b <= header.block_count(); ++b) {
    if (b != header.root()) PutU32(&bytes[b * 512 + key_node::kParent], header.root());
  }
  disk_.SetContents(kKeyName, bytes);
  ASSERT_TRUE(key_.Open(kKeyName).ok());
  for (int step = 0; step < 3000; ++step) {
    const std::int32_t date = kBase + static_cast<std::int32_t>(random() % 5000);
    if (random() % 3 == 0 && !model_.empty()) {
      auto it = std::next(model_.begin(), random() % model_.size());
      key_.Delete(it->first, it->second);
      model_.erase(it);
    } else if (key_.Insert(date, slot) == 0) {
      model_[date] = slot++;
    }
    // Only the links not yet rewritten may be wrong.
    for (const KeyProblem& p : CheckKeyImage(Contents())) {
      ASSERT_EQ(p.what, "parent does not name the node that holds its entry") << p.block;
    }
  }
  ExpectAgrees(kBase - 1, kBase + 5001);
}

}  // namespace
}  // namespace storage
