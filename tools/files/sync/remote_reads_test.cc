#include "tools/files/sync/remote_reads.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tools/files/set/text_digest.h"

namespace tools {
namespace {

RemoteFile FileOf(int i) {
  RemoteFile f;
  f.entry = {"file-" + std::to_string(i) + ".ics", static_cast<std::uint64_t>(100 + i),
             static_cast<std::int64_t>(i) * 1000000007, static_cast<std::uint64_t>(i) * 3};
  f.read = true;
  f.digest = static_cast<std::uint64_t>(i) * 0x9e3779b97f4a7c15ull;
  f.item = std::make_unique<RemoteItem>();
  f.item->understood = i % 50 != 7;
  f.item->problem = f.item->understood ? "" : "it is not iCalendar";
  VdirEvent& ev = f.item->event;
  ev.uid = "uid-" + std::to_string(i) + "@phone";
  ev.date = 80000 + i % 1000;
  ev.first_slot = 1 + i % 48;
  ev.slot_count = 1 + i % 3;
  ev.text = std::string(static_cast<std::size_t>(i % 70), static_cast<char>('a' + i % 26));
  ev.recurs = i % 100 == 3;
  if (ev.recurs) {
    for (int o = 0; o < 40; ++o) {
      ev.occurrences.push_back({"D" + std::to_string(o), ev.date + 7 * o, ev.first_slot,
                                ev.slot_count, ev.text + std::to_string(o)});
    }
  }
  if (i % 9 == 0) ev.inexact = {"its start is off the half-hour grid", "x"};
  return f;
}

// Each file kept comes back whole, from the scratch file past the pieces
// kept in memory as from those, and each item is found by its UID: a
// series by itself and by each of its occurrences, on the day each lands
// on; a file that cannot be read is told of and held, not kept.
TEST(RemoteReads, KeepEachFileWholeAndFindItsItemsByUid) {
  RemoteReads reads;
  reads.set_by_occurrence(true);
  constexpr int kFiles = 3000;  // far past the 64 KiB kept in memory
  for (int i = 0; i < kFiles; ++i) reads.Add(FileOf(i));
  reads.EndAdds();
  ASSERT_EQ(reads.error(), 0);
  EXPECT_EQ(reads.files(), static_cast<std::size_t>(kFiles));

  std::map<std::string, int> found;  // file name: items placed
  for (const RemoteReads::Placed& p : reads.placed()) {
    RemoteFile f;
    ASSERT_TRUE(reads.Load(p.offset(), &f));
    const int i = std::stoi(f.entry.name.substr(5));
    const RemoteFile want = FileOf(i);
    ASSERT_TRUE(want.understood()) << i;
    EXPECT_EQ(f.entry, want.entry);
    EXPECT_EQ(f.digest, want.digest);
    const VdirEvent& ev = f.item->event;
    const VdirEvent& w = want.item->event;
    EXPECT_EQ(std::tie(ev.uid, ev.date, ev.first_slot, ev.slot_count, ev.text, ev.recurs,
                       ev.inexact),
              std::tie(w.uid, w.date, w.first_slot, w.slot_count, w.text, w.recurs, w.inexact));
    ASSERT_EQ(ev.occurrences.size(), w.occurrences.size());
    for (std::size_t o = 0; o < ev.occurrences.size(); ++o) {
      const VdirOccurrence& a = ev.occurrences[o];
      const VdirOccurrence& b = w.occurrences[o];
      EXPECT_EQ(std::tie(a.key, a.date, a.first_slot, a.slot_count, a.text),
                std::tie(b.key, b.date, b.first_slot, b.slot_count, b.text));
    }
    switch (p.kind()) {
      case RemoteReads::kEvent:
        EXPECT_FALSE(ev.recurs);
        EXPECT_EQ(p.date(), w.date);
        EXPECT_TRUE(RemoteReads::Matches(f, p, w.uid));
        break;
      case RemoteReads::kSeries:
        EXPECT_EQ(p.date(), 0) << "a series itself lands on no day";
        EXPECT_TRUE(RemoteReads::Matches(f, p, w.uid));
        break;
      case RemoteReads::kOccurrence: {
        bool one = false;
        for (const VdirOccurrence& o : w.occurrences) {
          if (TextDigest(w.uid + "\t" + o.key) == p.uid) {
            one = true;
            EXPECT_EQ(p.date(), o.date);
            EXPECT_TRUE(RemoteReads::Matches(f, p, w.uid + "\t" + o.key));
          }
        }
        EXPECT_TRUE(one);
        EXPECT_FALSE(RemoteReads::Matches(f, p, w.uid + "\tD999"));
        break;
      }
    }
    ++found[f.entry.name];
  }
  for (int i = 0; i < kFiles; ++i) {
    const RemoteFile f = FileOf(i);
    const std::string& uid = f.item->event.uid;
    if (!f.understood()) {
      EXPECT_EQ(found.count(f.entry.name), 0u);
      EXPECT_EQ(reads.held_names().count(f.entry.name), 1u);
      EXPECT_FALSE(reads.Has(uid));
      continue;
    }
    EXPECT_EQ(found[f.entry.name], f.item->event.recurs ? 41 : 1) << i;
    EXPECT_TRUE(reads.Has(uid)) << i;
    if (f.item->event.recurs) {
      EXPECT_TRUE(reads.Has(uid + "\tD39"));
    }
    EXPECT_FALSE(reads.Has(uid + "x"));
  }
  // Told of in the order of the files' names.
  ASSERT_EQ(reads.unread().size(), static_cast<std::size_t>(kFiles / 50));
  for (std::size_t k = 1; k < reads.unread().size(); ++k) {
    EXPECT_LT(reads.unread()[k - 1].first, reads.unread()[k].first);
  }
  EXPECT_EQ(reads.unread()[0].second, "file-1007.ics is left as it is: it is not iCalendar");
}

}  // namespace
}  // namespace tools
