// The file set through the page cache, as the program runs it: the same
// saves and look ups on two disks, one behind a small cache that is always
// replacing pages, give the same answers and the same files byte for byte.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/files/cached_file_services.h"
#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "storage/key_check.h"

namespace storage {
namespace {

constexpr std::int32_t kFirstDate = 82000;

TEST(CachedFileSet, SavesAndLookUpsMatchThePlainFilesByteForByte) {
  platform::MemoryFileServices plain_disk;
  platform::MemoryFileServices cached_disk;
  platform::CachedFileServices cache(cached_disk, 512, 6);
  platform::FixedClock clock{{2026, 12, 21, 10, 50}};
  quendaro::ThrowingFatalStop fatal;
  AppointmentFile plain(plain_disk, fatal, clock, "/disk");
  AppointmentFile cached(cache, fatal, clock, "/disk");
  plain.Create();
  cached.Create();
  ASSERT_EQ(cached.ErrorCode(), 0);

  std::mt19937 random(3);
  for (int step = 0; step < 1500; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const std::int32_t date = kFirstDate + static_cast<std::int32_t>(random() % 400);
    const bool save = random() % 2 == 0;
    const int line = static_cast<int>(random() % kSlotsPerDay);
    const std::string text = "LINE " + std::to_string(random() % 1000);
    const std::size_t remark = random() % 3 == 0 ? random() % kRemarkLength : 0;
    for (AppointmentFile* file : {&plain, &cached}) {
      file->Clear();
      file->APP.DATE = date;
      file->Get();
      if (!save) continue;
      const bool found = file->ErrorCode() == 0;
      file->APP.DATE = date;
      file->APP.APPOINTMENT[line] = text;
      file->COMMENTS = std::string(remark, 'r');
      if (found) {
        file->Put();
      } else {
        file->Add();
      }
      ASSERT_EQ(file->ErrorCode(), 0);
    }
    ASSERT_EQ(cached.APP.APPOINTMENT[line].str(), plain.APP.APPOINTMENT[line].str());
    ASSERT_EQ(cached.COMMENTS.str(), plain.COMMENTS.str());
    ASSERT_EQ(cached.ErrorCode(), plain.ErrorCode());
  }
  plain.Close();
  cached.Close();
  EXPECT_EQ(cache.cached_pages(), 0u);
  EXPECT_GT(cache.hits(), 1000u);
  EXPECT_EQ(cached_disk.Snapshot(), plain_disk.Snapshot());
  EXPECT_EQ(CheckKeyFile(cached_disk, "/disk/QUENDARO.K01"), std::vector<KeyProblem>{});
}

}  // namespace
}  // namespace storage
