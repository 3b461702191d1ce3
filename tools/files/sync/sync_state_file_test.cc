#include "tools/files/sync/sync_state_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tools/files/set/event_uid.h"
#include "tools/files/set/files_testing.h"
#include "tools/files/sync/sync_state_io.h"
#include "tools/files/sync/vdir.h"

namespace tools {
namespace {

constexpr char kIdentity[] = "0123456789abcdef";

SyncEntry Own(std::int32_t date, int slot) {
  SyncEntry e;
  e.uid = OwnUidAt(kIdentity, date, slot);
  e.date = date;
  e.slot = slot;
  e.local_digest = 0x0123456789abcdefull + static_cast<std::uint64_t>(slot);
  e.name = VdirFileName(e.uid);
  e.size = 252;
  e.mtime_ns = 1798148062455255600;
  e.inode = 10953812;
  e.remote_digest = 0xfedcba9876543210ull;
  return e;
}

// Every kind of item: the set's own (UID and name left out), one moved
// from its place (UID written), one of a phone (UID and name written), one
// with no file, one carried in a remark, one of no day, a series' own entry.
SyncState Sample() {
  SyncState state;
  state.vdir = "/home/me/cal\twith tab%";
  state.identity = kIdentity;
  state.window_first = 84000;
  state.window_last = 85000;
  state.entries.push_back(Own(84002, 19));
  state.entries.push_back(Own(84002, 0));
  SyncEntry moved = Own(84002, 21);
  moved.slot = 23;
  state.entries.push_back(moved);
  SyncEntry phone = Own(84001, 30);
  phone.uid = "phone\tuid\n%@example.org";
  phone.name = "phone-file.ics";
  phone.edited_here = true;
  phone.kept_there = true;
  state.entries.push_back(phone);
  SyncEntry unsent = Own(84003, 5);
  unsent.name.clear();
  state.entries.push_back(unsent);
  SyncEntry carried = Own(84003, 0);
  carried.uid = "p2@x";
  carried.name = VdirFileName(carried.uid);
  carried.placed = false;
  carried.carried = true;
  state.entries.push_back(carried);
  SyncEntry nowhere;
  nowhere.uid = "old@x";
  nowhere.placed = false;
  nowhere.name = "old.ics";
  state.entries.push_back(nowhere);
  return state;
}

std::string Written(const SyncState& state, StateFingerprint* print = nullptr) {
  std::string text;
  EXPECT_TRUE(WriteSyncState(state, [&](std::string_view piece) {
    text += piece;
    return true;
  }, print));
  return text;
}

// Reads `text` as a state file; false with `problem` at the first fault.
// `read` counts the bytes taken from the text, given 8 at a time.
bool ReadBack(const std::string& text, SyncState* state, std::string* problem,
              StateFingerprint* print = nullptr, std::size_t* read = nullptr,
              std::uint64_t size = UINT64_MAX) {
  std::size_t at = 0;
  SyncStateReader reader(
      [&](char* buffer, std::size_t n, int*) -> long {
        const std::size_t k = std::min({n, text.size() - at, read ? std::size_t{8} : n});
        std::copy_n(text.data() + at, k, buffer);
        at += k;
        return static_cast<long>(k);
      },
      size == UINT64_MAX ? text.size() : size);
  *state = {};
  const bool head = reader.ReadHead(state, problem);
  SyncEntry e;
  while (head && reader.Next(&e, problem)) state->entries.push_back(e);
  if (read != nullptr) *read = at;
  if (print != nullptr) *print = reader.fingerprint();
  return head && problem->empty();
}

std::vector<SyncEntry> InPlaceOrder(std::vector<SyncEntry> entries) {
  std::sort(entries.begin(), entries.end(), PlaceBefore);
  return entries;
}

TEST(SyncStateFile, ComesBackInPlaceOrderWithOwnUidsAndNamesLeftOut) {
  const SyncState state = Sample();
  StateFingerprint written;
  const std::string text = Written(state, &written);
  SyncState back;
  std::string problem;
  StateFingerprint read;
  ASSERT_TRUE(ReadBack(text, &back, &problem, &read)) << problem;
  EXPECT_EQ(back.vdir, state.vdir);
  EXPECT_EQ(back.identity, state.identity);
  EXPECT_EQ(back.window_first, 84000);
  EXPECT_EQ(back.window_last, 85000);
  EXPECT_EQ(back.entries, InPlaceOrder(state.entries));
  EXPECT_EQ(back.entries.back().uid, "old@x") << "an item of no day comes last";
  EXPECT_EQ(read, written);
  EXPECT_EQ(FingerprintOfState(state), written);
  EXPECT_EQ(Written(back), text) << "one state, one file";

  // The set's own items take their fixed part only.
  SyncState own;
  own.vdir = "/v";
  own.identity = kIdentity;
  const std::size_t empty = Written(own).size();
  for (int slot = 0; slot <= 48; ++slot) own.entries.push_back(Own(84002, slot));
  EXPECT_EQ(Written(own).size() - empty,
            own.entries.size() * kStateRecordSize + 2 /* "items 49", "end 49" for 0 */);
}

// A file cut anywhere, or with any one byte changed, is refused.
TEST(SyncStateFile, EveryCutAndEveryChangedByteIsRefused) {
  const std::string text = Written(Sample());
  SyncState back;
  std::string problem;
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    EXPECT_FALSE(ReadBack(text.substr(0, cut), &back, &problem)) << "cut at " << cut;
    EXPECT_FALSE(problem.empty());
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    changed[at] = static_cast<char>(changed[at] ^ 0x04);
    EXPECT_FALSE(ReadBack(changed, &back, &problem)) << "byte " << at;
  }
  EXPECT_FALSE(ReadBack(text + "x", &back, &problem));
}

TEST(SyncStateFile, AFileLargerOrSmallerThanItsItemsCanBeIsRefusedByItsSize) {
  const std::string text = Written(Sample());
  const std::size_t head = text.find("items ");
  const std::size_t head_end = text.find('\n', head) + 1;
  struct Case {
    std::string text;
    std::uint64_t size;
    std::string problem;
  };
  const Case cases[] = {
      {text, std::uint64_t{1} << 32, "it is 4294967296 bytes, too few or too many for its 7 items (cut short?)"},
      {text.substr(0, head) + "items 900\n" + text.substr(head_end), UINT64_MAX,
       "for its 900 items"},
      {text.substr(0, head) + "items x\n" + text.substr(head_end), UINT64_MAX,
       "line 5: it does not count its items"},
      {"quendaro sync state 3\nvdir /v\nwindow 0 0\n", UINT64_MAX,
       "line 3: it does not name the set's identity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    SyncState back;
    std::string problem;
    std::size_t read = 0;
    EXPECT_FALSE(ReadBack(c.text, &back, &problem, nullptr, &read, c.size));
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    EXPECT_LE(read, head_end + 8) << "refused before its records were read";
  }
}

// The text form of the state before this one is read once and written
// again in this form, with what it says unchanged.
TEST(SyncStateFile, TheTextFormIsReadAndUpgraded) {
  testing::ScratchDirectory dir;
  SyncState old = Sample();
  old.identity.clear();
  old.window_first = old.window_last = 0;
  std::sort(old.entries.begin(), old.entries.end(),
            [](const SyncEntry& a, const SyncEntry& b) { return a.uid < b.uid; });
  const std::string path = dir / "QUENDARO.SYN";
  std::ofstream(path) << FormatSyncState(old);
  SyncState loaded;
  StateFingerprint print;
  std::string why;
  ASSERT_TRUE(LoadSyncState(path, old.vdir, &loaded, &print, &why)) << why;
  EXPECT_EQ(loaded, old);
  EXPECT_EQ(print, FingerprintOf(FormatSyncState(old)));

  loaded.identity = kIdentity;
  StateFingerprint stored;
  ASSERT_EQ(StoreSyncState(path, loaded, &stored), 0);
  SyncState again;
  ASSERT_TRUE(LoadSyncState(path, old.vdir, &again, &print, &why)) << why;
  EXPECT_EQ(print, stored);
  EXPECT_EQ(again.entries, loaded.entries) << "by UID, as the planner walks them";

  // Damage of either form is named with the file.
  for (const std::string& bad :
       {FormatSyncState(old).substr(0, 60), Written(loaded).substr(0, 200)}) {
    std::ofstream(path, std::ios::trunc) << bad;
    EXPECT_FALSE(LoadSyncState(path, old.vdir, &again, &print, &why));
    EXPECT_NE(why.find(path + " is damaged ("), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace tools

namespace tools {
namespace {

std::vector<SyncEntry> Passed(SyncStateStream& stream, std::string* why) {
  std::vector<SyncEntry> entries;
  if (!stream.ForEach(
          [&](SyncEntry& e) {
            entries.push_back(e);
            return true;
          },
          why)) {
    entries.clear();
  }
  return entries;
}

// The stream gives the entries in place order from either form, pass after
// pass, opened again as often as a run replaces the file; a file changed
// between two passes is told.
TEST(SyncStateStream, GivesTheEntriesInPlaceOrderPassAfterPass) {
  testing::ScratchDirectory dir;
  const std::string path = dir / "QUENDARO.SYN";
  const SyncState state = Sample();
  SyncStateStream stream;
  std::string why;
  ASSERT_TRUE(stream.Open(path, state.vdir, &why)) << why;
  EXPECT_TRUE(Passed(stream, &why).empty()) << "no file: no entries";
  EXPECT_EQ(why, "");

  ASSERT_EQ(StoreSyncState(path, state, nullptr), 0);
  ASSERT_TRUE(stream.Open(path, state.vdir, &why)) << why;
  EXPECT_EQ(Passed(stream, &why), InPlaceOrder(state.entries)) << why;
  EXPECT_EQ(stream.fingerprint(), FingerprintOfState(state));
  EXPECT_EQ(Passed(stream, &why), InPlaceOrder(state.entries)) << why;

  SyncState other = state;
  other.entries.pop_back();
  ASSERT_EQ(StoreSyncState(path, other, nullptr), 0);
  EXPECT_TRUE(Passed(stream, &why).empty());
  EXPECT_EQ(why, path + " changed under the sync; nothing changed");

  SyncState text = state;
  text.identity.clear();
  std::ofstream(path, std::ios::trunc) << FormatSyncState(text);
  ASSERT_TRUE(stream.Open(path, state.vdir, &why)) << why;
  EXPECT_EQ(Passed(stream, &why), InPlaceOrder(state.entries)) << why;
  EXPECT_FALSE(stream.Open(path, "/elsewhere", &why));
  EXPECT_NE(why.find("records the sync with"), std::string::npos) << why;
}

}  // namespace
}  // namespace tools
