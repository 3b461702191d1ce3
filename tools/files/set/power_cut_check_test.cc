// check on the file sets that power cuts leave: a program saves days on a
// disk that dies after a random number of calls and then loses what was not
// committed. After the next start (which rebuilds a missing key), check may
// find only what the calendar's own reliability accepts: a key that does
// not yet hold the day whose save was cut, and, when sectors tear, that
// day's record or remark torn between its old and new contents (damage the
// check is there to show), or a memo free list whose unordered writes were
// torn apart (a loop, or a block both free and in a remark). Everything else
// must be silent, and repair must make a sound set of whatever is found.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "platform/files/fault_injecting_file_services.h"
#include "platform/files/memory_file_services.h"
#include "storage/appointment_file.h"
#include "tools/files/set/file_set_mend.h"
#include "tools/files/set/files_testing.h"

namespace tools {
namespace {

const std::string kDirectory = "/disk";

Day RandomDay(std::int32_t date, std::mt19937& random) {
  Day day = BlankDay(date);
  const int lines = static_cast<int>(random() % 6);
  for (int i = 0; i < lines; ++i) {
    day.lines[random() % 48] = testing::Line("Line " + std::to_string(random() % 1000));
  }
  static constexpr std::size_t kRemarks[] = {0, 0, 10, 252, 253, 375};
  day.remark = testing::Letters(kRemarks[random() % 6]);
  day.am = CountMorning(day);
  day.pm = CountAfternoon(day);
  return day;
}

void OpenAsProgram(storage::AppointmentFile& file) {
  file.Close();
  file.Open();
  if (file.ErrorCode() == 46) file.BuildKey();
  if (file.ErrorCode() == 2) file.Create();
}

FileSetImage ImageOf(const platform::MemoryFileServices& disk) {
  FileSetImage image;
  for (const auto& [path, bytes] : disk.Snapshot()) {
    FileImage* part = path == kDirectory + "/" + kDataName   ? &image.data
                      : path == kDirectory + "/" + kMemoName ? &image.memo
                      : path == kDirectory + "/" + kKeyName  ? &image.key
                                                             : nullptr;
    if (part != nullptr) *part = {true, bytes};
  }
  return image;
}

// What a cut between an addition's header and its key entry leaves.
bool KeyLagsBehind(const Finding& f) {
  return f.file == FileKind::kKey || f.what.find("key entr") != std::string::npos;
}

TEST(CheckAfterPowerCuts, FindsNothingButAKeyThatLagsBehind) {
  for (const bool torn : {false, true}) {
    SCOPED_TRACE(torn ? "torn sectors" : "whole writes");
    std::mt19937 random(torn ? 11 : 7);
    platform::MemoryFileServices disk(kDirectory);
    platform::FixedClock clock(testing::TestMoment());
    int silent = 0, lagging = 0, torn_days = 0, torn_free_lists = 0;
    for (int round = 0; round < 400; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      std::optional<std::int32_t> under_way;
      {
        platform::FaultInjectingFileServices files(disk);
        files.CutPowerAfter(static_cast<int>(random() % 300));
        quendaro::ThrowingFatalStop fatal;
        try {
          storage::AppointmentFile file(files, fatal, clock, kDirectory);
          OpenAsProgram(file);
          for (int i = 0; i < 6 && file.ErrorCode() == 0; ++i) {
            const Day day = RandomDay(testing::kFirstDay + static_cast<int>(random() % 90), random);
            file.Clear();
            file.APP.DATE = day.date;
            under_way = day.date;
            file.Get();
            const bool found = file.ErrorCode() == 0;
            PutDay(day, file);
            found ? file.Put() : file.Add();
            under_way.reset();
          }
        } catch (const quendaro::FatalStopped&) {
        }
      }
      if (torn) {
        disk.PowerLoss(random);
      } else {
        disk.PowerLoss();
      }
      {
        quendaro::ThrowingFatalStop fatal;
        storage::AppointmentFile file(disk, fatal, clock, kDirectory);
        ASSERT_NO_THROW(OpenAsProgram(file));
        ASSERT_EQ(file.ErrorCode(), 0);
      }
      const Scan scan = ScanFileSet(ImageOf(disk));
      std::vector<std::string> torn_places;
      for (std::uint32_t n = 1; n <= scan.slots; ++n) {
        const SlotFacts& f = scan.slot_facts[n - 1];
        if (torn && f.record && f.date == under_way) {
          torn_places.push_back("slot " + std::to_string(n));
        }
      }
      auto in_day_under_way = [&](const Finding& f) {
        for (const std::string& place : torn_places) {
          if (FindingText(f).find(place) != std::string::npos) return true;
        }
        return false;
      };
      auto in_free_list = [&](const Finding& f) {
        return torn && f.file == FileKind::kMemo && (f.what.find("free list") != std::string::npos);
      };
      bool lags = false, tears = false, frees = false;
      for (const Finding& f : scan.problems) {
        if (KeyLagsBehind(f)) {
          lags = true;
        } else if (in_day_under_way(f)) {
          tears = true;
        } else {
          EXPECT_TRUE(in_free_list(f)) << FindingText(f);
          frees = true;
        }
      }
      (frees ? torn_free_lists : tears ? torn_days : lags ? lagging : silent) += 1;
      if (scan.problems.empty()) continue;
      // Repair, and go on from the mended set.
      const Mended mended = MendFileSet(scan, clock);
      EXPECT_TRUE(mended.proof.problems.empty());
      EXPECT_TRUE(mended.proof.notes.empty());
      disk.SetContents(kDirectory + "/" + kDataName, mended.image.data.bytes);
      disk.SetContents(kDirectory + "/" + kMemoName, mended.image.memo.bytes);
      disk.SetContents(kDirectory + "/" + kKeyName, mended.image.key.bytes);
    }
    EXPECT_GT(silent, 300);
    std::printf(
        "%s: %d sets silent, %d with a key behind the data, %d with the day under way "
        "torn, %d with a torn memo free list\n",
        torn ? "torn sectors" : "whole writes", silent, lagging, torn_days, torn_free_lists);
  }
}

}  // namespace
}  // namespace tools
