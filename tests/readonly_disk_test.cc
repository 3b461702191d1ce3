// The file set on a read-only disk: read-only files, a read-only directory,
// an empty read-only directory. The program never changes a byte it may not
// change, and the user meets the error that says why (access denied).
//
// The permissions only bind an unprivileged user: run as root, each test
// runs in a child process that has given up root first.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "screen/key_codes.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "tests/program_harness.h"
#include "tests/reliability_support.h"

namespace {

using reliability::Day;

constexpr std::int32_t kFirstDate = 82538;
constexpr uid_t kNobody = 65534;

void AsUnprivilegedUser(const std::function<void()>& body) {
  if (geteuid() != 0) {
    body();
    return;
  }
  EXPECT_EXIT(
      {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
          std::fprintf(stderr, "cannot give up root\n");
          _exit(2);
        }
        body();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A file set with three saved days in a fresh directory; the days.
std::map<std::int32_t, Day> SavedFileSet(const std::string& directory) {
  reliability::ProgramFiles files;
  quendaro::ThrowingFatalStop fatal;
  storage::AppointmentFile file(files, fatal, reliability::TestClock(), directory);
  EXPECT_EQ(reliability::OpenAsProgram(file).final_code, 0);
  std::mt19937 random(3);
  std::map<std::int32_t, Day> saved;
  EXPECT_TRUE(reliability::SaveRandomDays(file, kFirstDate, 3, random, &saved));
  return saved;
}

void SetMode(const std::string& path, mode_t mode) {
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

std::string In(const std::string& directory, const char* name) { return directory + "/" + name; }

reliability::RunLog RunProgram(const std::string& directory) {
  reliability::ProgramFiles files;
  std::mt19937 random(4);
  reliability::RunLog run = reliability::StartLookUpAndSave(
      files, directory, kFirstDate, reliability::RandomDay(kFirstDate + 100, random));
  std::printf("%s", run.log.c_str());
  return run;
}

TEST(ReadOnlyDisk, ReadOnlyFilesAreNeverWritten) {
  AsUnprivilegedUser([] {
    const std::string directory = reliability::MakeTempDirectory("readonly-files");
    SavedFileSet(directory);
    for (const char* name :
         {reliability::kDataName, reliability::kKeyName, reliability::kMemoName}) {
      SetMode(In(directory, name), 0444);
    }
    const auto before = reliability::ReadFileSet(directory);
    reliability::RunLog run = RunProgram(directory);
    EXPECT_EQ(reliability::ReadFileSet(directory), before);
    EXPECT_FALSE(run.saved);
    EXPECT_TRUE(run.met_refusal) << run.log;
    reliability::RemoveDirectory(directory);
  });
}

TEST(ReadOnlyDisk, ReadOnlyDirectoryStillSavesIntoItsFiles) {
  AsUnprivilegedUser([] {
    const std::string directory = reliability::MakeTempDirectory("readonly-directory");
    std::map<std::int32_t, Day> saved = SavedFileSet(directory);
    SetMode(directory, 0555);
    reliability::RunLog run = RunProgram(directory);
    EXPECT_TRUE(run.saved) << run.log;
    reliability::ProgramFiles files;
    quendaro::ThrowingFatalStop fatal;
    storage::AppointmentFile file(files, fatal, reliability::TestClock(), directory);
    ASSERT_EQ(reliability::OpenAsProgram(file).final_code, 0);
    for (const auto& [date, day] : saved) EXPECT_EQ(reliability::ReadDay(file, date), day);
    file.Close();
    SetMode(directory, 0755);
    reliability::RemoveDirectory(directory);
  });
}

// No key file can be made: the key is built in memory, the days are shown,
// and the set is open for reading only (as on a read-only disk).
TEST(ReadOnlyDisk, MissingKeyInReadOnlyDirectoryShowsTheDaysAndWritesNothing) {
  AsUnprivilegedUser([] {
    const std::string directory = reliability::MakeTempDirectory("readonly-rebuild");
    SavedFileSet(directory);
    std::remove(In(directory, reliability::kKeyName).c_str());
    SetMode(directory, 0555);
    const auto before = reliability::ReadFileSet(directory);
    reliability::RunLog run = RunProgram(directory);
    EXPECT_NE(run.log.find("lookup: code 0 \n"), std::string::npos) << run.log;
    EXPECT_EQ(reliability::ReadFileSet(directory), before);
    EXPECT_FALSE(run.saved);
    EXPECT_TRUE(run.met_refusal) << run.log;
    SetMode(directory, 0755);
    reliability::RemoveDirectory(directory);
  });
}

TEST(ReadOnlyDisk, EmptyReadOnlyDirectoryCreatesNothing) {
  AsUnprivilegedUser([] {
    const std::string directory = reliability::MakeTempDirectory("readonly-empty");
    SetMode(directory, 0555);
    reliability::RunLog run = RunProgram(directory);
    EXPECT_TRUE(reliability::ReadFileSet(directory).empty());
    EXPECT_FALSE(run.saved);
    EXPECT_TRUE(run.met_refusal) << run.log;
    SetMode(directory, 0755);
    reliability::RemoveDirectory(directory);
  });
}

// The whole program in an empty directory it may not write: the report
// names the directory and the operating system's reason, before the opening
// screen, and not a missing file.
TEST(ReadOnlyDisk, ASetThatCannotBeMadeIsReportedWithItsDirectoryAndReason) {
  AsUnprivilegedUser([] {
    program_tests::ProgramHarness harness;
    SetMode(harness.directory(), 0555);
    const program_tests::RunResult run = harness.Run({' ', screen::key::kCtrlEsc});
    SetMode(harness.directory(), 0755);
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_NE(run.standard_error.find("\n" + harness.directory() + "\n"), std::string::npos)
        << run.standard_error;
    EXPECT_NE(run.standard_error.find("ERROR CODE:5 ACCESS DENIED"), std::string::npos)
        << run.standard_error;
    EXPECT_NE(run.standard_error.find("cannot make its files in the directory above: "
                                      "Permission denied."),
              std::string::npos)
        << run.standard_error;
    EXPECT_EQ(run.standard_error.find("FILE NOT FOUND"), std::string::npos);
    EXPECT_EQ(run.standard_error.find("missing"), std::string::npos);
    for (const platform::CellBuffer& frame : run.frames) {
      EXPECT_EQ(frame.RowText(19).find("PRESS ANY KEY"), std::string::npos) << "reported at open";
    }
    EXPECT_TRUE(reliability::ReadFileSet(harness.directory()).empty());
  });
}

}  // namespace
