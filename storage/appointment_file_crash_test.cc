// Power lost in the middle of a change: whatever part of the uncommitted
// writes reached the disk, the file set opens again, every other day reads
// as it was saved, and the set goes on working.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>

#include "platform/files/fault_injecting_file_services.h"
#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "shell/error_codes.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "storage/storage_testing.h"

namespace storage {
namespace {

using testing::Remark;

struct Day {
  std::string line;
  std::string remark;
};
using Model = std::map<std::int32_t, Day>;

bool Lookup(AppointmentFile& file, std::int32_t date) {
  file.Clear();
  file.APP.DATE = date;
  file.Get();
  return file.ErrorCode() == 0;
}

void Save(AppointmentFile& file, std::int32_t date, const Day& day, bool add) {
  if (add) {
    file.Clear();
    file.APP.DATE = date;
  }
  file.APP.APPOINTMENT[0] = day.line;
  file.COMMENTS = day.remark;
  if (add) file.Add();
  else file.Put();
}

// Every day of the model reads back as saved, except the day that was being
// changed (under its old and its new date).
void ExpectDays(AppointmentFile& file, const Model& model, std::int32_t changing,
                std::int32_t changing_to) {
  for (const auto& [date, day] : model) {
    if (date == changing || date == changing_to) continue;
    ASSERT_TRUE(Lookup(file, date)) << date;
    EXPECT_EQ(file.APP.APPOINTMENT[0].str(), quendaro::Fit(day.line, 17)) << date;
    EXPECT_EQ(file.COMMENTS.str(), quendaro::Fit(day.remark, 375)) << date;
  }
}

struct Change {
  const char* what;
  std::int32_t date;      // the day changed
  bool add;
  std::int32_t new_date;  // for a rewrite that moves the day
  Day day;
};

TEST(AppointmentFileCrash, PowerLossDuringAnyChangeKeepsTheOtherDays) {
  // The file set before the change: 80 days (two key leaves) with remarks of
  // one and two blocks, and one freed block on the memo free list (so that a
  // long new remark takes it and one block appended at the end).
  platform::MemoryFileServices base;
  platform::FixedClock clock;
  Model model;
  {
    quendaro::ThrowingFatalStop fatal;
    AppointmentFile file(base, fatal, clock, "/disk");
    file.Create();
    for (std::int32_t d = 1; d <= 80; ++d) {
      model[d * 10] = {"day " + std::to_string(d), Remark(d % 3 == 0 ? 375 : d % 3 == 1 ? 40 : 0)};
      Save(file, d * 10, model[d * 10], true);
    }
    ASSERT_TRUE(Lookup(file, 10));
    model[10].remark = "";
    Save(file, 10, model[10], false);
  }
  const auto snapshot = base.Snapshot();

  const Change kChanges[] = {
      {"add with a long remark", 805, true, 805, {"new", Remark(375, 'n')}},
      {"add without remark", 806, true, 806, {"new", ""}},
      {"lengthen a remark", 40, false, 40, {"longer", Remark(375, 'l')}},
      {"shorten a remark", 60, false, 60, {"shorter", Remark(5, 's')}},
      {"blank a remark", 90, false, 90, {"blank", ""}},
      {"move a day", 100, false, 5, {"moved", Remark(300, 'm')}},
  };
  std::mt19937 random(11);
  for (const Change& change : kChanges) {
    for (int commit = 1;; ++commit) {
      SCOPED_TRACE(std::string(change.what) + ", commit " + std::to_string(commit));
      platform::MemoryFileServices disk;
      for (const auto& [path, bytes] : snapshot) disk.SetContents(path, bytes);
      platform::FaultInjectingFileServices failing(disk);
      quendaro::ThrowingFatalStop fatal;
      bool stopped = false;
      {
        AppointmentFile file(failing, fatal, clock, "/disk");
        file.Open();
        ASSERT_EQ(file.ErrorCode(), 0);
        if (!change.add) {
          ASSERT_TRUE(Lookup(file, change.date));
        }
        failing.Arm({platform::FileCall::kCommit, commit, platform::Fault::kLostCommit});
        file.APP.DATE = change.new_date;
        try {
          Save(file, change.new_date, change.day, change.add);
        } catch (const quendaro::FatalStopped&) {
          stopped = true;
        }
        disk.PowerLoss(random);
      }
      quendaro::ThrowingFatalStop after_fatal;
      AppointmentFile file(disk, after_fatal, clock, "/disk");
      try {
        file.Open();
        // As at every start: a key that lost step with the records is rebuilt.
        if (file.ErrorCode() == quendaro::error::kKeyFileMustBeRebuilt) file.BuildKey();
        ASSERT_EQ(file.ErrorCode(), 0);
        ExpectDays(file, model, change.date, change.new_date);
        // The changed day reads without damage, and the set takes more days.
        Lookup(file, change.date);
        Lookup(file, change.new_date);
        Model more = model;
        for (std::int32_t d = 2000; d < 2004; ++d) {
          more[d] = {"after", Remark(260, 'p')};
          Save(file, d, more[d], true);
          ASSERT_EQ(file.ErrorCode(), 0);
        }
        ExpectDays(file, more, change.date, change.new_date);
      } catch (const quendaro::FatalStopped& e) {
        ADD_FAILURE() << "stopped after the crash: " << e.error.context << " code "
                      << e.error.code;
      }
      if (!stopped) break;  // the change had fewer commits than this
    }
  }
}

}  // namespace
}  // namespace storage
