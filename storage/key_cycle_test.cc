// A key that leads a look up back to a block it came through hides no day:
// the day sheet of a day the data file holds is never shown empty because
// the key lied; the look up stops with code 38, naming the key file.

#include <gtest/gtest.h>

#include <string>

#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "shell/error_codes.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "storage/byte_coding.h"
#include "storage/key_format.h"

namespace storage {
namespace {

constexpr std::int32_t k8January1990 = 69042;  // day 4 is 1 January 1801

TEST(KeyCycle, RootsFirstChildNamingTheRootStopsTheLookUpInsteadOfShowingAnEmptyDay) {
  platform::FixedClock clock;
  platform::MemoryFileServices disk;
  quendaro::ThrowingFatalStop fatal;
  {
    AppointmentFile file(disk, fatal, clock, "/disk");
    file.Create();
    // Enough days for a root above the leaves; 8 January 1990 among the first.
    for (std::int32_t d = k8January1990 - 10; d < k8January1990 + 190; ++d) {
      file.Clear();
      file.APP.DATE = d;
      for (int slot = 0; slot < kSlotsPerDay; ++slot) file.APP.APPOINTMENT[slot] = "line";
      file.APP.AM = 24;
      file.APP.PM = 24;
      file.Add();
      ASSERT_EQ(file.ErrorCode(), 0);
    }
  }
  std::vector<std::uint8_t> key = disk.Contents("/disk/QUENDARO.K01");
  const std::uint32_t root = GetU32(&key[key_header::kRootBlock]);
  ASSERT_GE(GetU16(&key[key_header::kDepth]), 2);
  PutU32(&key[root * kKeyBlockSize + kKeyNodeHeadSize], root);
  disk.SetContents("/disk/QUENDARO.K01", key);

  AppointmentFile file(disk, fatal, clock, "/disk");
  file.Open();
  ASSERT_EQ(file.ErrorCode(), 0);
  file.Clear();
  file.APP.DATE = k8January1990;
  try {
    file.Get();
    ADD_FAILURE() << "the look up ended with code " << file.ErrorCode() << " and "
                  << static_cast<int>(file.APP.AM) << " lines, with no report";
  } catch (const quendaro::FatalStopped& stopped) {
    EXPECT_EQ(stopped.error.code, quendaro::error::kInvalidKeyFile);
    EXPECT_EQ(stopped.error.context, "/disk/QUENDARO.K01");
  }
}

}  // namespace
}  // namespace storage
