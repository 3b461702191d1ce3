// Two copies of the program on one file set, on the real disk: the second is
// kept from writing by the first one's deny-write opens.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/dos_errors.h"
#include "platform/files/file_services_posix.h"
#include "platform/headless.h"
#include "shell/error_codes.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"

namespace storage {
namespace {

class SharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quendaro-sharing-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

// Runs `second_copy` in a child process and returns its exit status: 0 when
// all its checks held, else the bits of the checks that failed.
int RunSecondCopy(const std::function<int()>& second_copy) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(second_copy());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 255;
  return WEXITSTATUS(status);
}

TEST_F(SharingTest, SecondCopyReadsTheHeldSetAndIsRefusedEachSaveWithoutStopping) {
  platform::PosixFileServices files;
  platform::FixedClock clock;
  quendaro::ThrowingFatalStop fatal;
  AppointmentFile first(files, fatal, clock, dir_);
  first.Open();
  ASSERT_EQ(first.ErrorCode(), 2);
  first.Create();
  ASSERT_EQ(first.ErrorCode(), 0);
  first.Clear();
  first.APP.DATE = 70000;
  first.APP.APPOINTMENT[0] = "held by the first";
  first.COMMENTS = "remark of the first copy";
  first.Add();
  ASSERT_EQ(first.ErrorCode(), 0);
  const auto data_size = std::filesystem::file_size(dir_ + "/QUENDARO.DAT");

  int failed = RunSecondCopy([&] {
    platform::PosixFileServices files2;
    quendaro::ThrowingFatalStop fatal2;
    AppointmentFile second(files2, fatal2, clock, dir_);
    int bits = 0;
    second.Open();
    if (second.ErrorCode() != 0) bits |= 1;  // falls back to reading
    second.APP.DATE = 70000;
    second.Get();
    if (second.ErrorCode() != 0 || second.COMMENTS.str().rfind("remark of the first", 0) != 0) {
      bits |= 2;
    }
    // The copy knows from the open that it may only read; a save is refused
    // with access denied, the sharing violation behind it, and the run goes on.
    if (second.WriteRefusal() != platform::DosError{5, 32}) bits |= 4;
    try {
      second.APP.DATE = 70001;
      second.Add();
      if (second.ErrorCode() != 5 || second.Error() != "ACCESS DENIED") bits |= 8;
      if (second.LastDosError() != platform::DosError{5, 32}) bits |= 16;
      second.APP.DATE = 70000;
      second.Get();
      second.APP.APPOINTMENT[1] = "changed by the second";
      second.Put();
      if (second.ErrorCode() != 5 || second.LastDosError() != platform::DosError{5, 32}) {
        bits |= 64;
      }
    } catch (const quendaro::FatalStopped&) {
      bits |= 128;
    }
    // Creating the set over the held files is refused and truncates nothing.
    second.Create();
    if (second.ErrorCode() != 5 || second.LastDosError().extended != 32) bits |= 32;
    return bits;
  });
  EXPECT_EQ(failed, 0) << "failed checks (bits): " << failed;
  EXPECT_EQ(std::filesystem::file_size(dir_ + "/QUENDARO.DAT"), data_size);
  first.Clear();
  first.APP.DATE = 70000;
  first.Get();
  EXPECT_EQ(first.ErrorCode(), 0);
  EXPECT_EQ(first.APP.APPOINTMENT[0].str(), "held by the first");
  EXPECT_EQ(first.APP.APPOINTMENT[1].str(), std::string(17, ' '));
  EXPECT_TRUE(first.WriteRefusal().ok());

  // Once the first copy has closed the set, the next one may write.
  first.Close();
  failed = RunSecondCopy([&] {
    platform::PosixFileServices files2;
    quendaro::ThrowingFatalStop fatal2;
    AppointmentFile second(files2, fatal2, clock, dir_);
    second.Open();
    second.Clear();
    second.APP.DATE = 70001;
    try {
      second.Add();
    } catch (const quendaro::FatalStopped&) {
      return 1;
    }
    return second.ErrorCode() == 0 ? 0 : 2;
  });
  EXPECT_EQ(failed, 0);
  first.Open();
  first.APP.DATE = 70001;
  first.Get();
  EXPECT_EQ(first.ErrorCode(), 0);
}

// Two programs that find no set and both make one (two `quendaro-files add`
// in an empty folder): the one that comes second opens the set the first
// made, or is refused while the first holds it; it never makes the set again
// over the first one's days. A data file a cut-off create left empty is made
// again.
TEST_F(SharingTest, ASecondCreateOpensTheSetMadeMeanwhileAndNeverEmptiesIt) {
  platform::PosixFileServices files_a, files_b;
  platform::FixedClock clock;
  quendaro::ThrowingFatalStop fatal;
  AppointmentFile a(files_a, fatal, clock, dir_);
  AppointmentFile b(files_b, fatal, clock, dir_);
  b.Open();
  ASSERT_EQ(b.ErrorCode(), 2);  // b looked first and found no set
  a.Open();
  ASSERT_EQ(a.ErrorCode(), 2);
  a.Create();
  ASSERT_EQ(a.ErrorCode(), 0);
  a.Clear();
  a.APP.DATE = 70000;
  a.APP.APPOINTMENT[0] = "saved by first";
  a.COMMENTS = "its remark";
  a.Add();
  ASSERT_EQ(a.ErrorCode(), 0);

  // While the first holds the set: refused as held, nothing touched.
  const auto size = std::filesystem::file_size(dir_ + "/QUENDARO.DAT");
  b.Create();
  EXPECT_NE(b.ErrorCode(), 0);
  EXPECT_EQ(b.LastDosError(), platform::SharingViolation());
  EXPECT_FALSE(b.IsOpen());
  EXPECT_EQ(std::filesystem::file_size(dir_ + "/QUENDARO.DAT"), size);

  // After it: the set is opened as it is, the first one's day in it.
  a.Close();
  b.Create();
  ASSERT_EQ(b.ErrorCode(), 0);
  b.Clear();
  b.APP.DATE = 70000;
  b.Get();
  ASSERT_EQ(b.ErrorCode(), 0);
  EXPECT_EQ(b.APP.APPOINTMENT[0].str().rfind("saved by first", 0), 0u);
  EXPECT_EQ(b.COMMENTS.str().rfind("its remark", 0), 0u);
  b.Close();

  // A create cut off before the header: an empty data file, made again.
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directory(dir_);
  { std::ofstream(dir_ + "/QUENDARO.DAT"); }
  AppointmentFile c(files_a, fatal, clock, dir_);
  c.Open();
  ASSERT_EQ(c.ErrorCode(), 2);
  c.Create();
  ASSERT_EQ(c.ErrorCode(), 0);
  EXPECT_TRUE(c.IsOpen());
  EXPECT_GT(std::filesystem::file_size(dir_ + "/QUENDARO.DAT"), 0u);
}

}  // namespace
}  // namespace storage
