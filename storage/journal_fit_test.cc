// What a start does with a journal that is not simply one cut off: one that
// another program is writing now (waited for, never undone), one that was
// written for other files or names lengths these files cannot have (set
// aside, nothing written), and a name of the journal taken by something that
// is no file (reported at open).

#include "storage/journal_fit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files/fault_injecting_file_services.h"
#include "platform/files/file_services_posix.h"
#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "shell/error_codes.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "storage/byte_coding.h"
#include "storage/journal.h"
#include "storage/journal_records.h"
#include "storage/storage_testing.h"

namespace storage {
namespace {

using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;

constexpr const char* kJournal = "/disk/QUENDARO.JNL";
constexpr const char* kSetAside = "/disk/QUENDARO.JNL.SET-ASIDE";

void SaveDay(AppointmentFile& file, std::int32_t date, const std::string& line,
             const std::string& remark) {
  file.Clear();
  file.APP.DATE = date;
  file.Get();
  const bool found = file.ErrorCode() == 0;
  if (!found) {
    file.Clear();
    file.APP.DATE = date;
  }
  file.APP.APPOINTMENT[0] = line;
  file.COMMENTS = remark;
  found ? file.Put() : file.Add();
  ASSERT_EQ(file.ErrorCode(), 0);
}

// 60 days in `directory`, their lines starting with `text`.
void MakeSet(platform::FileServices& disk, platform::Clock& clock, const std::string& directory,
             const std::string& text) {
  quendaro::ThrowingFatalStop fatal;
  AppointmentFile file(disk, fatal, clock, directory);
  file.Create();
  for (std::int32_t d = 1; d <= 60; ++d) {
    SaveDay(file, d * 10, text + std::to_string(d), testing::Remark(d % 2 ? 300 : 20));
  }
}

Snapshot Moved(const Snapshot& snapshot, const std::string& from, const std::string& to) {
  Snapshot moved;
  for (const auto& [path, bytes] : snapshot) moved[to + path.substr(from.size())] = bytes;
  return moved;
}

void Restore(platform::MemoryFileServices& disk, const Snapshot& snapshot) {
  for (const auto& [path, bytes] : snapshot) disk.SetContents(path, bytes);
}

Snapshot Without(Snapshot snapshot, const std::string& path) {
  snapshot.erase(path);
  return snapshot;
}

// The stop of opening the set in `directory`, or none.
std::optional<quendaro::FatalError> OpenStop(platform::FileServices& disk, platform::Clock& clock,
                                             const std::string& directory) {
  quendaro::ThrowingFatalStop fatal;
  AppointmentFile file(disk, fatal, clock, directory);
  try {
    file.Open();
  } catch (const quendaro::FatalStopped& stopped) {
    return stopped.error;
  }
  EXPECT_EQ(file.ErrorCode(), 0);
  return std::nullopt;
}

// The set `before` with a batch rewriting every day cut off by a power cut
// after its first round of pages went in place: a committed journal beside
// files written in part.
Snapshot HotJournal(platform::Clock& clock, const Snapshot& before) {
  for (int calls = 10; calls < 400; calls += 3) {
    platform::MemoryFileServices probe;
    Restore(probe, before);
    {
      platform::FaultInjectingFileServices failing(probe);
      quendaro::ThrowingFatalStop fatal;
      AppointmentFile file(failing, fatal, clock, "/disk");
      file.Open();
      file.SetBatchHeldLimit(4096);
      failing.CutPowerAfter(calls);
      try {
        file.BeginBatch();
        for (std::int32_t d = 1; d <= 60; ++d) SaveDay(file, d * 10, "changed", "x");
        file.CommitBatch();
      } catch (const quendaro::FatalStopped&) {
      }
    }
    probe.Kill();
    const Snapshot after = probe.Snapshot();
    if (after.count(kJournal) != 0 && !after.at(kJournal).empty() &&
        after.at("/disk/QUENDARO.DAT") != before.at("/disk/QUENDARO.DAT")) {
      return after;
    }
  }
  ADD_FAILURE() << "no cut left a committed journal beside a changed data file";
  return before;
}

TEST(JournalFit, ACopiedFolderRecoversAndAnotherSetIsNeverWrittenWithTheJournal) {
  platform::FixedClock clock;
  platform::MemoryFileServices base;
  MakeSet(base, clock, "/disk", "day ");
  const Snapshot before = base.Snapshot();
  const Snapshot hot = HotJournal(clock, before);

  // The folder copied elsewhere with its journal: the journal still undoes
  // the change there.
  {
    platform::MemoryFileServices disk;
    Restore(disk, Moved(hot, "/disk", "/copy"));
    EXPECT_FALSE(OpenStop(disk, clock, "/copy"));
    EXPECT_EQ(disk.Snapshot(), Moved(before, "/disk", "/copy"));
  }
  // The journal beside another sound set of the same shape (the same days,
  // other lines): refused, set aside, the set left byte for byte.
  platform::MemoryFileServices other;
  MakeSet(other, clock, "/disk", "other ");
  const Snapshot sound = other.Snapshot();
  other.SetContents(kJournal, hot.at(kJournal));
  const auto stop = OpenStop(other, clock, "/disk");
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->context, kJournal);
  EXPECT_NE(stop->reason.find("not written for these files"), std::string::npos) << stop->reason;
  EXPECT_NE(stop->reason.find("QUENDARO.JNL.SET-ASIDE"), std::string::npos) << stop->reason;
  EXPECT_EQ(Without(other.Snapshot(), kSetAside), sound);
  EXPECT_EQ(other.Contents(kSetAside), hot.at(kJournal));
  // The next start opens the set as it is.
  EXPECT_FALSE(OpenStop(other, clock, "/disk"));
  EXPECT_EQ(Without(other.Snapshot(), kSetAside), sound);
}

// Journals with sound checks whose lengths and offsets these files cannot
// take: refused with what is wrong, before one byte is written.
TEST(JournalFit, LengthsAndOffsetsOutsideTheFilesAreRefusedWithTheReason) {
  platform::FixedClock clock;
  platform::MemoryFileServices base;
  MakeSet(base, clock, "/disk", "day ");
  const Snapshot sound = base.Snapshot();
  const std::uint64_t data_size = sound.at("/disk/QUENDARO.DAT").size();
  const std::uint8_t old[16] = {1, 2, 3};
  std::uint8_t wrong_witness[8];
  PutU32(wrong_witness, 512);
  PutU32(wrong_witness + 4, 0x12345678);
  const struct {
    const char* what;
    std::vector<std::uint8_t> (*records)(std::uint64_t salt, std::uint64_t data_size,
                                         const std::uint8_t* old, const std::uint8_t* witness);
    const char* says;
  } cases[] = {
      {"data file 2^40 long with old bytes at 2^39",
       [](std::uint64_t salt, std::uint64_t, const std::uint8_t* o, const std::uint8_t*) {
         std::vector<std::uint8_t> r;
         AddRecord(r, salt, kJournalLength, 0, std::uint64_t{1} << 40, nullptr, 0);
         AddRecord(r, salt, kJournalBytes, 0, std::uint64_t{1} << 39, o, 16);
         return r;
       },
       "QUENDARO.JNL says QUENDARO.DAT held 1099511627776 bytes before its change, more than"},
      {"key file 2^63 - 1 long",
       [](std::uint64_t salt, std::uint64_t, const std::uint8_t*, const std::uint8_t*) {
         std::vector<std::uint8_t> r;
         AddRecord(r, salt, kJournalLength, 2, INT64_MAX, nullptr, 0);
         return r;
       },
       "QUENDARO.K01 held 9223372036854775807 bytes before its change, more than"},
      {"data file longer before than it is",
       [](std::uint64_t salt, std::uint64_t size, const std::uint8_t* o, const std::uint8_t*) {
         std::vector<std::uint8_t> r;
         AddRecord(r, salt, kJournalLength, 0, size + 1024, nullptr, 0);
         AddRecord(r, salt, kJournalBytes, 0, size, o, 16);
         return r;
       },
       "but it holds"},
      {"new length past the memo file's bound",
       [](std::uint64_t salt, std::uint64_t, const std::uint8_t*, const std::uint8_t*) {
         std::vector<std::uint8_t> r;
         AddRecord(r, salt, kJournalLength, 1, 6, nullptr, 0);
         AddRecord(r, salt, kJournalNewLength, 1, std::uint64_t{1} << 50, nullptr, 0);
         return r;
       },
       "past the most such a file can hold"},
      {"a witness the data file does not show",
       [](std::uint64_t salt, std::uint64_t size, const std::uint8_t*, const std::uint8_t* w) {
         std::vector<std::uint8_t> r;
         AddRecord(r, salt, kJournalLength, 0, size, nullptr, 0);
         AddRecord(r, salt, kJournalWitness, 0, 1024, w, 8);
         return r;
       },
       "the page at offset 1024 of QUENDARO.DAT is not as the journal found it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryFileServices disk;
    Restore(disk, sound);
    const auto header = JournalHeader(77);
    std::vector<std::uint8_t> journal(header.begin(), header.end());
    const auto records = c.records(77, data_size, old, wrong_witness);
    journal.insert(journal.end(), records.begin(), records.end());
    disk.SetContents(kJournal, journal);
    const auto stop = OpenStop(disk, clock, "/disk");
    ASSERT_TRUE(stop);
    EXPECT_NE(stop->reason.find(c.says), std::string::npos) << stop->reason;
    EXPECT_EQ(stop->reason.find("DISK FULL"), std::string::npos);
    EXPECT_EQ(Without(disk.Snapshot(), kSetAside), sound);
    EXPECT_EQ(disk.Contents(kSetAside), journal);
  }
}

// A journal whose change a program is writing now is that program's: a start
// beside it waits, and at the end of its wait says so; it never undoes it.
TEST(JournalFit, ALiveSavesJournalIsWaitedForAndNeverUndone) {
  platform::FixedClock clock;
  platform::MemoryFileServices disk;
  MakeSet(disk, clock, "/disk", "day ");
  const JournalNames names = FileSetNames(disk, "/disk");
  quendaro::ThrowingFatalStop fatal;
  JournalledFiles writer(disk, fatal, names);
  platform::FileHandle data = platform::kNoFile;
  ASSERT_TRUE(
      writer
          .Open(names.files[0], platform::Access::kReadWrite, platform::Sharing::kDenyWrite, &data)
          .ok());
  // An empty journal beside the holder of the set has nothing in place
  // after it: not waited for.
  disk.SetContents(kJournal, {});
  EXPECT_EQ(RecoverFileSet(disk, fatal, names, std::chrono::milliseconds(60000)), Recovery::kNone);
  EXPECT_TRUE(disk.Exists(kJournal));
  writer.set_held_limit(512);
  writer.BeginChange();
  const std::vector<std::uint8_t> bytes(2048, 'w');
  ASSERT_TRUE(writer.WriteAt(data, 1000, bytes.data(), bytes.size()).ok());  // written early
  const Snapshot mid_save = disk.Snapshot();
  ASSERT_FALSE(mid_save.at(kJournal).empty());

  EXPECT_EQ(SaveUnderWay(disk, names), SaveState::kLive);
  EXPECT_FALSE(WaitForSave(disk, names, std::chrono::milliseconds(30)));
  try {
    RecoverFileSet(disk, fatal, names, std::chrono::milliseconds(30));
    ADD_FAILURE() << "a start went on beside a save under way";
  } catch (const quendaro::FatalStopped& stopped) {
    EXPECT_EQ(stopped.error.context, kJournal);
    EXPECT_EQ(stopped.error.extended, platform::dos::kExtendedSharingViolation);
    EXPECT_NE(stopped.error.reason.find("has not ended after"), std::string::npos);
    EXPECT_EQ(stopped.error.reason.find("cut off"), std::string::npos);
  }
  EXPECT_EQ(disk.Snapshot(), mid_save);

  writer.EndChange();
  EXPECT_EQ(SaveUnderWay(disk, names), SaveState::kNone);
  EXPECT_TRUE(WaitForSave(disk, names, std::chrono::milliseconds(0)));
  EXPECT_EQ(RecoverFileSet(disk, fatal, names, std::chrono::milliseconds(0)), Recovery::kNone);
  writer.Close(data);
}

// Something that is no regular file under the journal's name is reported when
// the set is opened, before anything can be typed, and left as it is.
TEST(JournalFit, ANonFileUnderTheJournalsNameStopsTheOpen) {
  const struct {
    const char* what;
    int (*make)(const char* path);
  } cases[] = {
      {"directory", [](const char* path) { return ::mkdir(path, 0700); }},
      {"FIFO", [](const char* path) { return ::mkfifo(path, 0600); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char pattern[] = "/tmp/quendaro-journal-name-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    platform::PosixFileServices disk;
    platform::FixedClock clock;
    MakeSet(disk, clock, dir, "day ");
    const std::string journal = dir + "/QUENDARO.JNL";
    ASSERT_EQ(c.make(journal.c_str()), 0);
    const auto stop = OpenStop(disk, clock, dir);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->context, journal);
    EXPECT_EQ(stop->extended, platform::dos::kNotRegularFile);
    EXPECT_NE(stop->reason.find("no regular file"), std::string::npos) << stop->reason;
    EXPECT_TRUE(std::filesystem::exists(journal));
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace storage
