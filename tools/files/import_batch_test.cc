// An import is one change of the file set: cut off by a power cut or a kill
// at any file call, it leaves the set as it was or wholly imported, and the
// set passes `check` once the cut-off save is undone.
#include <gtest/gtest.h>

#include <string>

#include "platform/files/fault_injecting_file_services.h"
#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "tools/files/commands.h"
#include "tools/files/set/cut_off_save.h"
#include "tools/files/set/files_testing.h"

namespace tools {
namespace {

// Makes one event a day in January 2025, each at 09:00 with a description of 200 letters. The day
// is padded to two digits, so 5 gives 20250105, and the last day asked for must not pass 31.
std::string Calendar(int first_day, int days) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:test\r\n";
  for (int d = first_day; d < first_day + days; ++d) {
    const std::string date = "202501" + std::string(d < 10 ? "0" : "") + std::to_string(d);
    text += "BEGIN:VEVENT\r\nUID:" + date + "\r\nDTSTART:" + date + "T090000\r\nSUMMARY:day " +
            std::to_string(d) + "\r\nDESCRIPTION:" + std::string(200, 'a' + d % 26) +
            "\r\nEND:VEVENT\r\n";
  }
  return text + "END:VCALENDAR\r\n";
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// How many of January's days 1-31 the set holds.
int DaysHeld(platform::FileServices& files) {
  // The set is opened anew through `files`, so the count rests on what the disk holds and not on
  // anything the import kept in memory. A Get that ends in any error counts as a day not held.
  quendaro::ThrowingFatalStop fatal;
  platform::FixedClock clock(testing::TestMoment());
  storage::AppointmentFile file(files, fatal, clock, "");
  int held = 0;
  for (int d = 1; d <= 31; ++d) {
    file.Clear();
    file.APP.DATE = quendaro::DAYNUM_OF(1, d, 2025);
    file.Get();
    held += file.ErrorCode() == 0;
  }
  return held;
}

TEST(ImportBatch, CutOffAtAnyCallLeavesTheSetAsBeforeOrWhollyImported) {
  platform::MemoryFileServices base;
  platform::FixedClock clock(testing::TestMoment());
  base.SetContents("/disk/first.ics", Bytes(Calendar(1, 5)));
  base.SetContents("/disk/more.ics", Bytes(Calendar(10, 20)));
  Output first;
  ASSERT_EQ(RunImport(base, "", clock, "first.ics", false, &first), kExitOk) << first.err;
  const auto before = base.Snapshot();

  int before_count = 0, after_count = 0;
  for (int calls = 0;; calls += 2) {
    for (const bool kill : {true, false}) {
      SCOPED_TRACE("cut after " + std::to_string(calls) +
                   (kill ? " calls, killed" : " calls, power lost"));
      platform::MemoryFileServices disk;
      for (const auto& [path, bytes] : before) disk.SetContents(path, bytes);
      platform::FaultInjectingFileServices failing(disk);
      failing.CutPowerAfter(calls);
      Output output;
      const int status = RunImport(failing, "", clock, "more.ics", false, &output);
      const bool cut = failing.power_cut();
      if (kill) {
        disk.Kill();
      } else {
        disk.PowerLoss();
      }
      ASSERT_EQ(UndoCutOffSave(disk, "").why, "");
      Output checked;
      EXPECT_EQ(RunCheck(disk, "", &checked), kExitOk) << checked.out << checked.err;
      const int held = DaysHeld(disk);
      if (held == 5) {
        ++before_count;
      } else {
        EXPECT_EQ(held, 25) << "a part of the import is in the set";
        ++after_count;
      }
      if (!cut) {
        EXPECT_EQ(status, kExitOk) << output.err;
        EXPECT_EQ(held, 25);
        EXPECT_GT(before_count, 0);
        EXPECT_GT(after_count, 1);
        return;
      }
    }
  }
}

}  // namespace
}  // namespace tools
