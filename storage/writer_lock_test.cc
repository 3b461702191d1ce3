// The writer lock on the real disk: a program that asks for the set while
// another holds it learns who holds it, and gets it once that one let go.

#include "storage/writer_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/file_services_posix.h"
#include "platform/headless.h"
#include "shell/fatal.h"

namespace storage {
namespace {

std::string OwnCommandName() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

TEST(WriterLock, ASecondWriterIsRefusedNamingTheHolderAndGetsTheSetOnceItIsFree) {
  char pattern[] = "/tmp/quendaro-writer-lock-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  platform::PosixFileServices disk;
  platform::FixedClock clock;
  quendaro::ThrowingFatalStop fatal;

  AppointmentFile absent(disk, fatal, clock, dir);
  EXPECT_EQ(TakeWriterLock(absent, disk, dir).outcome, WriterLockOutcome::kNoSet);
  EXPECT_FALSE(SetWriterOf(disk, dir).held);

  {
    AppointmentFile calendar(disk, fatal, clock, dir);
    calendar.Create();
    ASSERT_TRUE(calendar.IsOpen());
    const platform::WriteHolder holder = SetWriterOf(disk, dir);
    EXPECT_TRUE(holder.held);

    AppointmentFile second(disk, fatal, clock, dir);
    const WriterLock refused = TakeWriterLock(second, disk, dir);
    EXPECT_EQ(refused.outcome, WriterLockOutcome::kHeld);
    EXPECT_FALSE(second.IsOpen());
    if (std::filesystem::exists("/proc/locks")) {
      EXPECT_EQ(refused.holder.pid, ::getpid());
      EXPECT_EQ(refused.holder.program, OwnCommandName());
      EXPECT_EQ(refused.why, "the program " + OwnCommandName() + " (process " +
                                 std::to_string(::getpid()) +
                                 ") has this set open for writing; close it and run again");
    }
  }
  EXPECT_EQ(HeldSetRefusal({true, 0, ""}),
            "the calendar (or another quendaro-files) has this set open for writing; close it "
            "and run again");
  EXPECT_EQ(HeldSetRefusal({true, 42, "quendaro"}),
            "the calendar (process 42) has this set open for writing; close it and run again");

  AppointmentFile after(disk, fatal, clock, dir);
  EXPECT_EQ(TakeWriterLock(after, disk, dir).outcome, WriterLockOutcome::kTaken);
  EXPECT_TRUE(after.IsOpen());
  EXPECT_TRUE(SetWriterOf(disk, dir).held);
  after.Close();
  EXPECT_FALSE(SetWriterOf(disk, dir).held);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace storage
