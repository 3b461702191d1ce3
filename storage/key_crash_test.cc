// A program killed between two writes of an insert or a delete: whatever
// writes were made, every entry but the one under way is still found when
// the key file is opened again.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/files/fault_injecting_file_services.h"
#include "storage/key_testing.h"

namespace storage {
namespace {

using key_testing::kKeyName;

constexpr std::int32_t kBase = 70000;

class KeyCrashTest : public key_testing::KeyFileTest {
 protected:
  // Runs `change` on `image` with the k-th write failing (and all later ones
  // not happening, as the program stops there); false when it made fewer writes.
  template <typename F>
  bool KilledAtWrite(const std::vector<std::uint8_t>& image, int k, F change) {
    disk_.SetContents(kKeyName, image);
    platform::FaultInjectingFileServices failing(disk_);
    KeyFile key(failing, fatal_);
    if (!key.Open(kKeyName).ok()) ADD_FAILURE() << "cannot open";
    failing.Arm(platform::FaultPlan(platform::FileCall::kWriteAt, k, platform::Fault::kIoError,
                                    true));
    try {
      change(key);
    } catch (const quendaro::FatalStopped&) {
    }
    disk_.Kill();
    return failing.faults() > 0;
  }

  void ExpectAllFound(const std::map<std::int32_t, std::uint32_t>& entries, std::int32_t skip) {
    KeyFile key(disk_, fatal_);
    ASSERT_TRUE(key.Open(kKeyName).ok());
    for (const auto& [date, slot] : entries) {
      if (date != skip) {
        ASSERT_EQ(key.Find(date), slot) << date;
      }
    }
  }
};

TEST_F(KeyCrashTest, EveryEntryOutsideTheOperationSurvivesAKillBetweenWrites) {
  CreateAndOpen();
  std::map<std::int32_t, std::uint32_t> model;
  std::mt19937 random(5);
  std::uint32_t slot = 1;
  while (model.size() < 3000) {
    const std::int32_t date = kBase + static_cast<std::int32_t>(random() % 6000);
    if (key_.Insert(date, slot) == 0) model[date] = slot++;
  }
  key_.Close();
  int kills = 0;
  for (int op = 0; op < 150; ++op) {
    const std::vector<std::uint8_t> image = Contents();
    const bool insert = op % 3 != 2;
    std::int32_t date = kBase + static_cast<std::int32_t>(random() % 6000);
    if (!insert) date = std::next(model.begin(), random() % model.size())->first;
    if (insert && model.count(date)) continue;
    auto change = [&](KeyFile& key) {
      if (insert) {
        ASSERT_EQ(key.Insert(date, slot), 0);
      } else {
        key.Delete(date, model[date]);
      }
    };
    for (int k = 1; KilledAtWrite(image, k, change); ++k) {
      SCOPED_TRACE(testing::Message() << "operation " << op << ", killed at write " << k);
      ExpectAllFound(model, date);
      ++kills;
    }
    // The operation whole, for the next round.
    disk_.SetContents(kKeyName, image);
    KeyFile key(disk_, fatal_);
    ASSERT_TRUE(key.Open(kKeyName).ok());
    change(key);
    if (insert) {
      model[date] = slot++;
    } else {
      model.erase(date);
    }
  }
  EXPECT_GT(kills, 150);
}

}  // namespace
}  // namespace storage
