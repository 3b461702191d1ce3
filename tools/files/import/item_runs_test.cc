// The items come back by date, clears before items, each in the input's
// order, whether they stayed in memory or went to the disk in many runs.
#include "tools/files/import/item_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

namespace tools {
namespace {

std::vector<PlanRecord> Records() {
  std::mt19937 random(7);
  std::vector<PlanRecord> records;
  for (std::uint64_t seq = 0; seq < 3000; ++seq) {
    PlanRecord r;
    r.date = static_cast<std::int32_t>(random() % 40) - 5;
    r.kind = random() % 5 == 0 ? kClearRecord : kItemRecord;
    r.slot = static_cast<std::int32_t>(random() % 49);
    r.slot_count = static_cast<std::int32_t>(random() % 60) - 5;
    r.line = static_cast<std::int32_t>(seq * 3);
    r.event = static_cast<std::int32_t>(seq / 2);
    r.seq = seq;
    // Texts of every length, one far longer than a read of a run.
    r.text = std::string(seq == 1234 ? 200000 : random() % 40, static_cast<char>('a' + seq % 26));
    records.push_back(r);
  }
  return records;
}

TEST(ItemRuns, GivesTheRecordsInPlanOrderFromMemoryAndFromManyRuns) {
  std::vector<PlanRecord> expected = Records();
  std::stable_sort(expected.begin(), expected.end(), [](const PlanRecord& a, const PlanRecord& b) {
    return std::tie(a.date, a.kind) < std::tie(b.date, b.kind);
  });
  for (const std::size_t buffer : {std::size_t{64} << 20, std::size_t{1} << 12}) {
    SCOPED_TRACE(buffer);
    ItemRuns runs(buffer);
    std::string why;
    for (PlanRecord& r : Records()) ASSERT_TRUE(runs.Add(std::move(r), &why)) << why;
    std::vector<PlanRecord> got;
    PlanRecord r;
    while (runs.Next(&r, &why)) got.push_back(r);
    EXPECT_EQ(why, "");
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      const PlanRecord &a = got[i], &b = expected[i];
      ASSERT_EQ(std::tie(a.date, a.kind, a.slot, a.slot_count, a.line, a.event, a.seq, a.text),
                std::tie(b.date, b.kind, b.slot, b.slot_count, b.line, b.event, b.seq, b.text))
          << i;
    }
    EXPECT_EQ(runs.Peek(&why), nullptr);
  }
}

}  // namespace
}  // namespace tools
