// The rollback journal: a change cut off at any file call, by a power cut
// that keeps any part of the uncommitted writes or by a kill, comes back at
// the next open wholly as before or wholly as saved, with no memo block lost
// and no key rebuild; a batch likewise as a whole. A journal that fails its
// check is discarded, and a copy that cannot write the set does not touch a
// committed one.

#include "storage/journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>

#include "platform/files/fault_injecting_file_services.h"
#include "platform/files/file_services_posix.h"
#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "shell/error_codes.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "storage/data_format.h"
#include "storage/memo_format.h"
#include "storage/storage_testing.h"

namespace storage {
namespace {

using testing::Bytes;
using testing::Remark;
using testing::U32At;

constexpr const char* kData = "/disk/QUENDARO.DAT";
constexpr const char* kMemo = "/disk/QUENDARO.MEM";
constexpr const char* kJournal = "/disk/QUENDARO.JNL";

struct Day {
  std::string line;
  std::string remark;
  friend bool operator==(const Day&, const Day&) = default;
};
using Model = std::map<std::int32_t, Day>;

std::optional<Day> Read(AppointmentFile& file, std::int32_t date) {
  file.Clear();
  file.APP.DATE = date;
  file.Get();
  if (file.ErrorCode() != 0) return std::nullopt;
  return Day{file.APP.APPOINTMENT[0].str(), file.COMMENTS.str()};
}

Day Fitted(const Day& day) {
  return {quendaro::Fit(day.line, kLineLength), quendaro::Fit(day.remark, kRemarkLength)};
}

// Adds or rewrites (after looking it up) the day.
void Save(AppointmentFile& file, std::int32_t date, const Day& day) {
  const bool found = Read(file, date).has_value();
  if (!found) {
    file.Clear();
    file.APP.DATE = date;
  }
  file.APP.APPOINTMENT[0] = day.line;
  file.COMMENTS = day.remark;
  if (found) {
    file.Put();
  } else {
    file.Add();
  }
  ASSERT_EQ(file.ErrorCode(), 0);
}

// Memo blocks that are neither in a record's chain nor on the free list.
int LeakedBlocks(const Bytes& data, const Bytes& memo) {
  const std::uint32_t slots = U32At(data, data_header::kSlotCount);
  const std::uint64_t blocks = (memo.size() - kMemoHeaderSize) / kMemoBlockSize;
  std::set<std::uint32_t> reached;
  auto walk = [&](std::uint32_t n) {
    while (n != 0 && n <= blocks && reached.insert(n).second) n = U32At(memo, MemoBlockOffset(n));
  };
  for (std::uint32_t s = 1; s <= slots; ++s) {
    const std::uint64_t at = SlotOffset(kDataOffset, s);
    if ((data.at(at) & kSlotDeleted) == 0) walk(U32At(data, at + slot::kLink));
  }
  walk(U32At(memo, memo_header::kFreeList));
  return static_cast<int>(blocks - reached.size());
}

// A set of 80 days with remarks of none, one and two blocks, one freed block
// on the free list; the 80 slots run over several 4 KiB pages.
Model MakeSet(platform::MemoryFileServices& disk, platform::Clock& clock) {
  Model model;
  quendaro::ThrowingFatalStop fatal;
  AppointmentFile file(disk, fatal, clock, "/disk");
  file.Create();
  for (std::int32_t d = 1; d <= 80; ++d) {
    model[d * 10] = {"day " + std::to_string(d), Remark(d % 3 == 0 ? 375 : d % 3 == 1 ? 40 : 0)};
    Save(file, d * 10, model[d * 10]);
  }
  model[10].remark = "";
  Save(file, 10, model[10]);
  return model;
}

// Opens the set as a start does; the key must need no rebuild.
void ExpectSet(platform::MemoryFileServices& disk, platform::Clock& clock, const Model& model,
               const std::map<std::int32_t, std::pair<std::optional<Day>, Day>>& changing) {
  quendaro::ThrowingFatalStop fatal;
  AppointmentFile file(disk, fatal, clock, "/disk");
  file.Open();
  ASSERT_EQ(file.ErrorCode(), 0) << "the key fell out of step with the records";
  EXPECT_FALSE(disk.Exists(kJournal));
  for (const auto& [date, day] : model) {
    if (changing.count(date) != 0) continue;
    EXPECT_EQ(Read(file, date), Fitted(day)) << date;
  }
  // All of a batch, or none of it.
  int before = 0, after = 0;
  for (const auto& [date, versions] : changing) {
    const std::optional<Day> found = Read(file, date);
    const std::optional<Day> old =
        versions.first ? std::optional(Fitted(*versions.first)) : std::nullopt;
    if (found == old)
      ++before;
    else if (found == Fitted(versions.second))
      ++after;
    else
      ADD_FAILURE() << date << " reads neither as before nor as saved";
  }
  EXPECT_TRUE(before == 0 || after == 0) << before << " days as before, " << after << " as saved";
  file.Close();
  EXPECT_EQ(LeakedBlocks(disk.Contents(kData), disk.Contents(kMemo)), 0);
}

using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;

void Restore(platform::MemoryFileServices& disk, const Snapshot& snapshot) {
  for (const auto& [path, bytes] : snapshot) disk.SetContents(path, bytes);
}

// Saves `days` on `disk` (in one batch when `batch`, writing its pages early
// past `held_limit` bytes when that is not 0) while the disk dies after
// `calls` file calls; true when it died before the end.
bool SaveUntilCut(platform::MemoryFileServices& disk, platform::Clock& clock, const Model& days,
                  bool batch, std::size_t held_limit, int calls) {
  platform::FaultInjectingFileServices failing(disk);
  quendaro::ThrowingFatalStop fatal;
  AppointmentFile file(failing, fatal, clock, "/disk");
  file.Open();
  EXPECT_EQ(file.ErrorCode(), 0);
  if (held_limit != 0) file.SetBatchHeldLimit(held_limit);
  failing.CutPowerAfter(calls);
  try {
    if (batch) file.BeginBatch();
    for (const auto& [date, day] : days) Save(file, date, day);
    if (batch) file.CommitBatch();
  } catch (const quendaro::FatalStopped&) {
  }
  return failing.power_cut();
}

struct Change {
  const char* what;
  Model days;  // saved in one batch when more than one
};

TEST(Journal, ChangeCutOffAtAnyCallComesBackWholly) {
  platform::MemoryFileServices base;
  platform::FixedClock clock;
  const Model model = MakeSet(base, clock);
  const auto snapshot = base.Snapshot();
  Model batch;
  for (std::int32_t d = 1; d <= 40; ++d) batch[1000 + d] = {"batch", Remark(d * 9 % 376, 'b')};
  batch[30] = {"rewritten", Remark(3, 'r')};
  batch[40] = {"rewritten", Remark(375, 'r')};
  const Change kChanges[] = {
      {"add with a long remark", {{805, {"new", Remark(375, 'n')}}}},
      {"add without remark", {{806, {"new", ""}}}},
      {"lengthen a remark", {{40, {"longer", Remark(375, 'l')}}}},
      {"shorten a remark", {{60, {"shorter", Remark(5, 's')}}}},
      {"blank a remark", {{90, {"blank", ""}}}},
      {"rewrite the lines only", {{120, {"lines", Remark(375)}}}},
      {"a batch of adds and rewrites", batch},
  };
  std::mt19937 random(11);
  for (const Change& change : kChanges) {
    std::map<std::int32_t, std::pair<std::optional<Day>, Day>> changing;
    for (const auto& [date, day] : change.days) {
      const auto old = model.find(date);
      changing[date] = {old == model.end() ? std::nullopt : std::optional(old->second), day};
    }
    // Until the change runs through without meeting the cut.
    bool ran_through = false;
    for (int calls = 0; !ran_through; ++calls) {
      for (const bool torn : {false, true}) {
        SCOPED_TRACE(std::string(change.what) + ", cut after " + std::to_string(calls) +
                     (torn ? " calls, torn" : " calls, clean"));
        platform::MemoryFileServices disk;
        Restore(disk, snapshot);
        const bool cut = SaveUntilCut(disk, clock, change.days, change.days.size() > 1, 0, calls);
        if (torn) {
          disk.PowerLoss(random);
        } else {
          disk.PowerLoss();
        }
        ExpectSet(disk, clock, model, changing);
        ran_through |= !cut;
      }
    }
  }
}

TEST(Journal, KilledBatchWithPagesWrittenEarlyIsUndoneWhole) {
  // A batch larger than its bound writes pages in place before its end; a
  // kill (the writes all stay, committed or not) after any call leaves a
  // journal that the next open undoes.
  platform::MemoryFileServices base;
  platform::FixedClock clock;
  const Model model = MakeSet(base, clock);
  const auto snapshot = base.Snapshot();
  std::map<std::int32_t, std::pair<std::optional<Day>, Day>> changing;
  for (std::int32_t d = 1; d <= 60; ++d) changing[2000 + d] = {std::nullopt, {"b", Remark(300)}};
  changing[20] = {model.at(20), {"rewritten", Remark(1, 'x')}};
  Model days;
  for (const auto& [date, versions] : changing) days[date] = versions.second;
  for (int calls = 0;; calls += 3) {
    SCOPED_TRACE("killed after " + std::to_string(calls) + " calls");
    platform::MemoryFileServices disk;
    Restore(disk, snapshot);
    const bool cut = SaveUntilCut(disk, clock, days, true, 4096, calls);
    disk.Kill();
    ExpectSet(disk, clock, model, changing);
    if (!cut) break;
  }
}

TEST(Journal, AbandonedBatchLeavesTheBytesAsBefore) {
  platform::MemoryFileServices disk;
  platform::FixedClock clock;
  const Model model = MakeSet(disk, clock);
  const auto before = disk.Snapshot();
  quendaro::ThrowingFatalStop fatal;
  AppointmentFile file(disk, fatal, clock, "/disk");
  file.Open();
  file.SetBatchHeldLimit(8192);  // most of the batch is written in place before it is given up
  file.BeginBatch();
  for (std::int32_t d = 1; d <= 200; ++d) Save(file, 3000 + d, {"x", Remark(200)});
  Save(file, 50, {"changed", ""});
  EXPECT_EQ(Read(file, 3001), Fitted({"x", Remark(200)})) << "a batch sees its own changes";
  file.AbandonBatch();
  EXPECT_EQ(disk.Snapshot(), before);
  EXPECT_EQ(Read(file, 50), Fitted(model.at(50)));
  EXPECT_FALSE(Read(file, 3001));

  file.BeginBatch();
  Save(file, 3001, {"kept", ""});
  file.CommitBatch();
  EXPECT_FALSE(disk.Exists(kJournal));
  file.Close();
  AppointmentFile again(disk, fatal, clock, "/disk");
  EXPECT_EQ(Read(again, 3001), Fitted({"kept", ""}));
}

// A committed journal, left by a change killed after the journal reached the
// disk and part of the change was written in place.
void LeaveHotJournal(platform::MemoryFileServices& disk, platform::Clock& clock) {
  platform::FaultInjectingFileServices failing(disk);
  quendaro::ThrowingFatalStop fatal;
  AppointmentFile file(failing, fatal, clock, "/disk");
  file.Open();
  ASSERT_TRUE(Read(file, 30));
  // The second write of the data file in place fails: the journal is
  // committed, the header written, the slot not.
  failing.Arm({platform::FileCall::kWriteAt, 2, platform::Fault::kIoError, false, "QUENDARO.DAT"});
  file.APP.APPOINTMENT[0] = "cut off";
  file.COMMENTS = Remark(375, 'c');
  EXPECT_THROW(file.Put(), quendaro::FatalStopped);
}

TEST(Journal, JournalFoundAtOpenIsUndoneOrDiscarded) {
  platform::FixedClock clock;
  platform::MemoryFileServices base;
  const Model model = MakeSet(base, clock);
  const auto before = base.Snapshot();
  // Given up within the program, the change is undone at once.
  {
    platform::MemoryFileServices disk;
    Restore(disk, before);
    LeaveHotJournal(disk, clock);
    EXPECT_EQ(disk.Snapshot(), before);
  }
  // Killed: the journal stays, the next open undoes it.
  platform::MemoryFileServices disk;
  Restore(disk, before);
  {
    // The first call after which a kill leaves a committed journal and a
    // data file written in part.
    quendaro::ThrowingFatalStop fatal;
    int calls = 0;
    for (;; ++calls) {
      platform::MemoryFileServices probe;
      Restore(probe, before);
      platform::FaultInjectingFileServices counting(probe);
      AppointmentFile f(counting, fatal, clock, "/disk");
      f.Open();
      ASSERT_TRUE(Read(f, 30));
      f.APP.APPOINTMENT[0] = "cut off";
      f.COMMENTS = Remark(375, 'c');
      counting.CutPowerAfter(calls);
      try {
        f.Put();
      } catch (const quendaro::FatalStopped&) {
      }
      probe.Kill();
      const Bytes journal = probe.Contents(kJournal);
      if (!journal.empty() && probe.Contents(kData) != before.at(kData)) {
        Restore(disk, probe.Snapshot());
        break;
      }
      ASSERT_LT(calls, 200) << "no call left a committed journal and a changed data file";
    }
  }
  ASSERT_TRUE(disk.Exists(kJournal));
  const auto hot = disk.Snapshot();

  // A copy that cannot write the set leaves it alone and says why.
  {
    platform::MemoryFileServices reader;
    Restore(reader, hot);
    reader.SetReadOnly(kData, true);
    quendaro::ThrowingFatalStop fatal;
    AppointmentFile file(reader, fatal, clock, "/disk");
    try {
      file.Open();
      ADD_FAILURE() << "a read-only copy opened a half-changed set";
    } catch (const quendaro::FatalStopped& stopped) {
      EXPECT_EQ(stopped.error.context, kJournal);
      EXPECT_EQ(stopped.error.code, quendaro::error::kAccessDenied);
    }
    EXPECT_EQ(reader.Snapshot(), hot);
  }
  // The writing copy puts the old bytes back.
  {
    platform::MemoryFileServices writer;
    Restore(writer, hot);
    quendaro::ThrowingFatalStop fatal;
    AppointmentFile file(writer, fatal, clock, "/disk");
    file.Open();
    EXPECT_EQ(file.ErrorCode(), 0);
    file.Close();
    for (const auto& [path, bytes] : writer.Snapshot()) EXPECT_EQ(bytes, before.at(path)) << path;
    EXPECT_FALSE(writer.Exists(kJournal));
  }
  // A journal whose header or first record fails its check was never
  // committed: it is deleted, and the files stay as they are.
  for (const std::size_t damaged : {std::size_t{0}, std::size_t{17}, kJournalHeaderSize + 12}) {
    SCOPED_TRACE("byte " + std::to_string(damaged) + " damaged");
    platform::MemoryFileServices disk2;
    for (auto [path, bytes] : hot) {
      if (path == kJournal) bytes.at(damaged) ^= 0x40;
      disk2.SetContents(path, bytes);
    }
    quendaro::ThrowingFatalStop fatal;
    AppointmentFile file(disk2, fatal, clock, "/disk");
    file.Open();
    file.Close();
    EXPECT_FALSE(disk2.Exists(kJournal));
    for (const auto& [path, bytes] : disk2.Snapshot()) EXPECT_EQ(bytes, hot.at(path)) << path;
  }
}

// The set `before` with the addition of 9000 on the disk whole and its
// journal still there: the power went after every file of the addition was
// committed, before the journal was deleted (the first cut that leaves the
// journal beside three files that all changed).
Snapshot WholeAdditionWithItsJournal(platform::Clock& clock, const Snapshot& before) {
  for (int calls = 0; calls < 300; ++calls) {
    platform::MemoryFileServices probe;
    Restore(probe, before);
    SaveUntilCut(probe, clock, {{9000, {"added", Remark(30, 'a')}}}, false, 0, calls);
    probe.PowerLoss();
    const Snapshot after = probe.Snapshot();
    const bool all_changed = std::all_of(before.begin(), before.end(), [&](const auto& file) {
      return after.at(file.first) != file.second;
    });
    if (probe.Exists(kJournal) && all_changed) return after;
  }
  ADD_FAILURE() << "no cut left the journal beside the whole change";
  return before;
}

TEST(Journal, JournalOfAChangeOnTheDiskWholeIsDeletedWithoutUndoingIt) {
  platform::FixedClock clock;
  platform::MemoryFileServices base;
  MakeSet(base, clock);
  {
    quendaro::ThrowingFatalStop fatal;
    AppointmentFile file(base, fatal, clock, "/disk");
    Save(file, 50, {"saved", Remark(300, 's')});
  }
  const Snapshot before = base.Snapshot();
  platform::MemoryFileServices disk;
  Restore(disk, WholeAdditionWithItsJournal(clock, before));
  ASSERT_TRUE(disk.Exists(kJournal));
  const auto left = disk.Snapshot();
  {
    quendaro::ThrowingFatalStop fatal;
    AppointmentFile file(disk, fatal, clock, "/disk");
    file.Open();
    ASSERT_EQ(file.ErrorCode(), 0);
    EXPECT_FALSE(disk.Exists(kJournal));
    EXPECT_EQ(Read(file, 9000), Fitted({"added", Remark(30, 'a')}));
    EXPECT_EQ(Read(file, 50), Fitted({"saved", Remark(300, 's')}));
  }
  // The same journal beside files of which one page is not as the change
  // left it: the change is undone (the addition of 9000, the last one).
  platform::MemoryFileServices torn;
  for (auto [path, bytes] : left) {
    if (path == kData) bytes.back() ^= 1;  // the new slot's last byte
    torn.SetContents(path, bytes);
  }
  quendaro::ThrowingFatalStop fatal;
  AppointmentFile file(torn, fatal, clock, "/disk");
  file.Open();
  ASSERT_EQ(file.ErrorCode(), 0);
  EXPECT_FALSE(torn.Exists(kJournal));
  EXPECT_FALSE(Read(file, 9000));
  EXPECT_EQ(Read(file, 50), Fitted({"saved", Remark(300, 's')}));
}

TEST(Journal, AJournalThatADirectoryMadeReadOnlyKeepsUndoesNothingLater) {
  platform::FixedClock clock;
  platform::MemoryFileServices base;
  MakeSet(base, clock);
  platform::MemoryFileServices disk;
  Restore(disk, WholeAdditionWithItsJournal(clock, base.Snapshot()));
  ASSERT_TRUE(disk.Exists(kJournal));
  disk.SetDirectoryReadOnly(true);
  quendaro::ThrowingFatalStop fatal;
  for (const char* line : {"later", "later again"}) {
    AppointmentFile file(disk, fatal, clock, "/disk");
    file.Open();
    ASSERT_EQ(file.ErrorCode(), 0);
    // Saved without a journal, as a directory that takes no new file allows.
    Save(file, 50, {line, Remark(5, 'l')});
    Save(file, 9000, {line, Remark(300, 'n')});
  }
  AppointmentFile file(disk, fatal, clock, "/disk");
  file.Open();
  EXPECT_EQ(Read(file, 50), Fitted({"later again", Remark(5, 'l')}));
  EXPECT_EQ(Read(file, 9000), Fitted({"later again", Remark(300, 'n')}));
  EXPECT_TRUE(disk.Contents(kJournal).empty()) << "the journal kept can still undo";
}

TEST(Journal, AJournalNameThatLinksElsewhereIsNeverWrittenThrough) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("quendaro-journal-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "set");
  const fs::path foreign = root / "foreign.txt";
  const std::string text = "a file of someone else's\n";
  std::ofstream(foreign) << text;
  auto foreign_text = [&] {
    std::ifstream in(foreign);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string directory = (root / "set").string();
  const fs::path journal = root / "set" / "QUENDARO.JNL";
  platform::PosixFileServices files;
  platform::FixedClock clock;
  quendaro::ThrowingFatalStop fatal;
  {
    AppointmentFile file(files, fatal, clock, directory);
    file.Create();
    Save(file, 100, {"first", Remark(20)});
  }
  // Found at the open, and planted between the open and a save.
  fs::create_symlink(foreign, journal);
  AppointmentFile file(files, fatal, clock, directory);
  file.Open();
  ASSERT_EQ(file.ErrorCode(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
  fs::create_symlink(foreign, journal);
  Save(file, 101, {"second", Remark(300)});
  EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
  EXPECT_EQ(foreign_text(), text);
  EXPECT_EQ(Read(file, 101), Fitted({"second", Remark(300)}));
  file.Close();
  fs::remove_all(root);
}

}  // namespace
}  // namespace storage
