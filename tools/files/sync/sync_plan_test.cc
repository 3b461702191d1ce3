#include "tools/files/sync/sync_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/files/sync/sync_state_file.h"

namespace tools {
namespace {

constexpr char kIdentity[] = "0123456789abcdef";

// The plan's spools give back what they were given, in order, past the
// pieces they keep in memory (many times over, so that most of it comes
// from the scratch file).
TEST(SyncPlanSpools, GiveBackWhatTheyWereGivenInOrder) {
  StateSpool states;
  states.set_identity(kIdentity);
  std::vector<std::pair<SyncEntry, std::vector<SyncFileWrite>>> given;
  for (int i = 0; i < 5000; ++i) {
    SyncEntry e;
    e.date = 80000 + i / 7;
    e.slot = i % 7;
    e.uid = i % 3 == 0 ? "phone-" + std::to_string(i) + "@example.org"
                       : OwnUidAt(kIdentity, e.date, e.slot);
    e.name = i % 5 == 0 ? "" : e.uid + ".ics";
    e.local_digest = static_cast<std::uint64_t>(i) * 0x9e3779b97f4a7c15ull;
    e.size = static_cast<std::uint64_t>(i);
    std::vector<SyncFileWrite> writes;
    for (int w = 0; w < i % 3; ++w) {
      writes.push_back({"", e.date, e.slot, w + 1, std::string(static_cast<std::size_t>(i % 40),
                                                               static_cast<char>('a' + w)),
                        w == 1, w == 2});
    }
    states.Add(e, writes);
    given.emplace_back(e, writes);
  }
  std::size_t at = 0;
  ASSERT_TRUE(states.ForEach([&](SyncEntry& e, std::vector<SyncFileWrite>& writes) {
    EXPECT_EQ(e, given[at].first) << at;
    EXPECT_EQ(writes.size(), given[at].second.size()) << at;
    for (std::size_t w = 0; w < writes.size() && w < given[at].second.size(); ++w) {
      const SyncFileWrite& x = writes[w];
      const SyncFileWrite& y = given[at].second[w];
      EXPECT_EQ(std::tie(x.date, x.slot, x.count, x.text, x.text_only, x.exclude),
                std::tie(y.date, y.slot, y.count, y.text, y.text_only, y.exclude))
          << at;
    }
    ++at;
    return true;
  }));
  EXPECT_EQ(at, given.size());

  DaySpool days;
  for (int i = 0; i < 300; ++i) {
    PlannedDay planned;
    planned.day = BlankDay(80000 + i);
    planned.day.lines[i % 48] = std::string(17, static_cast<char>('A' + i % 26));
    planned.day.remark = std::string(375, static_cast<char>('a' + i % 26));
    planned.day.am = i % 3;
    planned.exists = i % 2 == 0;
    days.Add(planned);
  }
  PlannedDay back;
  std::string why;
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(days.Next(&back, &why)) << why;
    EXPECT_EQ(back.day.date, 80000 + i);
    EXPECT_EQ(back.day.lines[i % 48], std::string(17, static_cast<char>('A' + i % 26)));
    EXPECT_EQ(back.day.remark[374], static_cast<char>('a' + i % 26));
    EXPECT_EQ(back.day.am, i % 3);
    EXPECT_EQ(back.exists, i % 2 == 0);
  }
  EXPECT_FALSE(days.Next(&back, &why));
  EXPECT_EQ(why, "");

  LineSpool lines;
  for (int i = 0; i < 20000; ++i) lines.Add("line " + std::to_string(i));
  int n = 0;
  ASSERT_TRUE(lines.ForEach([&](const std::string& line) {
    EXPECT_EQ(line, "line " + std::to_string(n));
    ++n;
  }));
  EXPECT_EQ(n, 20000);
}

}  // namespace
}  // namespace tools
