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
  ForEachChange(before, after,
                [](const SyncEntry* a, const SyncEntry* b) {
                  const std::string& uid = a ? a->uid : b->uid;
                  return uid == "sent" || uid == "new" || uid == "removed";
                },
                [&](const SyncEntry* a, const SyncEntry* b, bool there) {
                  IntentRecord r{there, a == nullptr, a ? *a : SyncEntry()};
                  if (a == nullptr) r.after.uid = b->uid;
                  records.push_back(r);
                });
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

// The lines of an intent of chunks come back as they were written; a line
// that is not whole or not of its kind is named.
TEST(SyncIntent, ChangesOfChunksComeBackAndDamageIsNamed) {
  SyncEntry after = Entry("a\tb", 19, 7, "a.ics");
  SyncEntry before = Entry("a\tb", 21, 7, "a.ics");
  struct Case {
    const SyncEntry* after;
    const SyncEntry* before;
    bool there;
  };
  for (const Case& c : {Case{&after, nullptr, true}, Case{&after, &before, false},
                        Case{nullptr, &before, true}}) {
    const std::string line = IntentChange(c.after, c.before, c.there);
    ASSERT_EQ(line.back(), '\n');
    IntentLineRead read;
    ASSERT_EQ(ParseIntentLine(std::string_view(line).substr(0, line.size() - 1), &read), "")
        << line;
    EXPECT_EQ(read.kind, IntentLineRead::kChange);
    EXPECT_EQ(read.there, c.there);
    EXPECT_EQ(read.has_after, c.after != nullptr);
    EXPECT_EQ(read.has_before, c.before != nullptr);
    if (c.after) {
      EXPECT_EQ(read.after, *c.after);
    }
    if (c.before) {
      EXPECT_EQ(read.before, *c.before);
    }
  }
  IntentLineRead read;
  const std::string chunk = IntentChunk(84000, 84365);
  ASSERT_EQ(ParseIntentLine(std::string_view(chunk).substr(0, chunk.size() - 1), &read), "");
  EXPECT_EQ(read.kind, IntentLineRead::kChunk);
  EXPECT_EQ(read.first, 84000);
  EXPECT_EQ(read.last, 84365);

  const std::string changed = IntentChange(&after, &before, false);
  const std::string line = changed.substr(0, changed.size() - 1);
  struct Bad {
    std::string line;
    std::string problem;
  };
  const Bad bad[] = {
      {"chunk 9 3", "it does not name the days of a chunk"},
      {"chunk 9", "it does not name the days of a chunk"},
      {"end x", "it does not count the records"},
      {"X" + line.substr(1), "it does not begin with its side and kind"},
      {line.substr(0, line.rfind('\t')), "the item has too few fields"},
      {line + "\tmore", "the item has more fields than its kind takes"},
      {"H\tN" + line.substr(3, line.find('\t', 4) - 3), "the item has too few fields"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.line);
    EXPECT_EQ(ParseIntentLine(b.line, &read), b.problem);
  }
}

}  // namespace
}  // namespace tools
