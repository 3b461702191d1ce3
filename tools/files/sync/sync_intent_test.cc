#include "tools/files/sync/sync_intent.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

SyncEntry Entry(const std::string& uid, int slot, std::uint64_t digest, const std::string& name) {
  SyncEntry e;
  e.uid = uid;
  e.date = 84002;
  e.slot = slot;
  e.local_digest = digest;
  e.name = name;
  return e;
}

TEST(SyncIntent, ComesBackAsItWasWrittenAndACutOneIsRefused) {
  SyncIntent intent;
  intent.base = FingerprintOf("quendaro sync state 2\nvdir /v\nend 0\n");
  intent.records = {{true, false, Entry("a\tb", 19, 7, "a.ics")},
                    {false, true, Entry("gone", 0, 0, "")}};
  const std::string text = FormatSyncIntent(intent);
  SyncIntent back;
  std::string problem;
  ASSERT_TRUE(ParseSyncIntent(text, &back, &problem)) << problem;
  EXPECT_EQ(back, intent);
  for (const std::size_t cut : {text.size() - 1, text.size() - 7, std::size_t{30}}) {
    EXPECT_FALSE(ParseSyncIntent(text.substr(0, cut), &back, &problem)) << cut;
  }
}

// The records name what changed, with its side; the resolution takes each
// where its side holds it, and keeps the state's where not.
TEST(SyncIntent, TakesEachRecordWhereItsSideHoldsIt) {
  const std::vector<SyncEntry> before = {Entry("kept", 19, 1, "k.ics"),
                                         Entry("moved", 21, 2, "m.ics"),
                                         Entry("removed", 23, 3, "r.ics"),
                                         Entry("sent", 25, 4, "s.ics")};
  std::vector<SyncEntry> after = {Entry("kept", 19, 1, "k.ics"), Entry("moved", 27, 2, "m.ics"),
                                  Entry("new", 29, 5, "n.ics"), Entry("sent", 25, 9, "s.ics")};
  after[0].size = 99;  // the file's figures alone are no change
  std::vector<IntentRecord> records;
  ForEachRecord(before, after,
                [](const SyncEntry* a, const SyncEntry* b) {
                  const std::string& uid = a ? a->uid : b->uid;
                  return uid == "sent" || uid == "new" || uid == "removed";
                },
                [&](const IntentRecord& r) { records.push_back(r); });
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].after.uid, "moved");
  EXPECT_FALSE(records[0].there);
  EXPECT_EQ(records[1].after.uid, "new");
  EXPECT_EQ(records[2].after.uid, "removed");
  EXPECT_TRUE(records[2].gone);
  EXPECT_EQ(records[3].after.uid, "sent");

  SyncIntent intent;
  intent.records = records;
  SyncState state;
  state.entries = before;
  // The days hold the move; of the vdir's three, only the new file was
  // written before the run was cut.
  ResolveIntent(
      intent, &state, [](const SyncEntry* a, const SyncEntry*) { return a && a->slot == 27; },
      [](const SyncEntry* a, const SyncEntry*) { return a && a->uid == "new"; });
  ASSERT_EQ(state.entries.size(), 5u);
  EXPECT_EQ(state.entries[0], before[0]);
  EXPECT_EQ(state.entries[1].slot, 27);
  EXPECT_EQ(state.entries[2].uid, "new");
  EXPECT_EQ(state.entries[3], before[2]) << "its file was not removed yet";
  EXPECT_EQ(state.entries[4], before[3]) << "its file was not written yet";
}

}  // namespace
}  // namespace tools
