// The power fails in the middle of an insert or a delete, and the disk had
// written back any of the sectors not yet committed, in any order. The
// header's entry count is what tells the appointment file whether the key
// holds every record: when the header that counts the change reached the
// disk, every node of the change must have reached it too. When it did not,
// the count is the old one and the file set rebuilds the key.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/files/fault_injecting_file_services.h"
#include "storage/key_testing.h"

namespace storage {
namespace {

using key_testing::kKeyName;

constexpr std::int32_t kBase = 70000;
constexpr std::int32_t kDates = 6000;

class KeyPowerLossTest : public key_testing::KeyFileTest {};

TEST_F(KeyPowerLossTest, AHeaderThatReachedTheDiskHasEveryNodeOfItsChange) {
  CreateAndOpen();
  std::map<std::int32_t, std::uint32_t> model;
  std::mt19937 random(11);
  std::uint32_t slot = 1;
  while (model.size() < 3000) {
    const std::int32_t date = kBase + static_cast<std::int32_t>(random() % kDates);
    if (key_.Insert(date, slot) == 0) model[date] = slot++;
  }
  key_.Close();
  int counted = 0;
  int not_counted = 0;
  for (int op = 0; op < 400; ++op) {
    const std::vector<std::uint8_t> image = Contents();
    const bool insert = op % 3 != 2;
    std::int32_t date = kBase + static_cast<std::int32_t>(random() % kDates);
    if (!insert) date = std::next(model.begin(), random() % model.size())->first;
    if (insert && model.count(date)) continue;
    std::map<std::int32_t, std::uint32_t> after = model;
    if (insert) {
      after[date] = slot;
    } else {
      after.erase(date);
    }
    auto change = [&](KeyFile& key) {
      if (insert) {
        (void)key.Insert(date, slot);
      } else {
        key.Delete(date, model[date]);
      }
    };
    SCOPED_TRACE(testing::Message() << "operation " << op << (insert ? ", insert " : ", delete ")
                                    << date);

    disk_.SetContents(kKeyName, image);
    {
      platform::FaultInjectingFileServices failing(disk_);
      // Opening takes four calls; a change takes about ten more.
      failing.CutPowerAfter(4 + static_cast<int>(random() % 12));
      KeyFile key(failing, fatal_);
      try {
        if (key.Open(kKeyName).ok()) change(key);
      } catch (const quendaro::FatalStopped&) {
      }
    }
    disk_.PowerLoss(random);

    KeyFile key(disk_, fatal_);
    ASSERT_TRUE(key.Open(kKeyName).ok());
    if (key.entry_count() == after.size()) {
      ++counted;
      for (const auto& [d, s] : after) ASSERT_EQ(key.Find(d), s) << d;
      if (!insert) {
        ASSERT_FALSE(key.Find(date).has_value());
      }
      // A node that a delete emptied is written as zeros after the header;
      // the cut may leave its old bytes, which nothing reaches any more.
      for (const std::string& problem : key_testing::ProblemTexts(CheckKeyImage(Contents()))) {
        ASSERT_TRUE(problem.ends_with("block outside the tree is not zeros")) << problem;
      }
    } else {
      ASSERT_EQ(key.entry_count(), model.size());
      ++not_counted;
    }
    key.Close();

    // The operation whole, for the next round.
    disk_.SetContents(kKeyName, image);
    KeyFile whole(disk_, fatal_);
    ASSERT_TRUE(whole.Open(kKeyName).ok());
    change(whole);
    model = after;
    if (insert) ++slot;
  }
  EXPECT_GT(counted, 40);
  EXPECT_GT(not_counted, 40);
}

}  // namespace
}  // namespace storage
