// A second copy of the program started in the same directory while the first
// one runs: the second never writes a byte of the file set, meets an error
// that says why (access denied, a sharing violation), and every save of the
// first copy survives.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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
using SecondCopy = reliability::RunLog;

constexpr std::int32_t kFirstDate = 82538;  // 21 December 2026
constexpr std::int32_t kSecondCopysDay = kFirstDate + 500;

// Runs the second copy in a child process; what it met comes back through a pipe.
SecondCopy StartSecondCopy(const std::string& directory, std::int32_t saved_date) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    reliability::ProgramFiles files;
    std::mt19937 random(7);
    SecondCopy copy = reliability::StartLookUpAndSave(
        files, directory, saved_date, reliability::RandomDay(kSecondCopysDay, random));
    std::string report =
        std::string(copy.saved ? "S" : "-") + (copy.met_refusal ? "R" : "-") + copy.log;
    ssize_t written = write(fds[1], report.data(), report.size());
    _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string report;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second copy crashed";
  SecondCopy copy;
  if (report.size() >= 2) {
    copy.saved = report[0] == 'S';
    copy.met_refusal = report[1] == 'R';
    copy.log = report.substr(2);
  }
  return copy;
}

class TwoCopies : public ::testing::Test {
 protected:
  void SetUp() override { directory_ = reliability::MakeTempDirectory("two-copies"); }
  void TearDown() override { reliability::RemoveDirectory(directory_); }
  std::string directory_;
};

TEST_F(TwoCopies, SecondCopyWritesNothingAndSaysWhy) {
  reliability::ProgramFiles files;
  quendaro::ThrowingFatalStop fatal;
  storage::AppointmentFile first(files, fatal, reliability::TestClock(), directory_);
  ASSERT_EQ(reliability::OpenAsProgram(first).final_code, 0);
  std::mt19937 random(1);
  std::map<std::int32_t, Day> saved;
  ASSERT_TRUE(reliability::SaveRandomDays(first, kFirstDate, 5, random, &saved));

  const auto before = reliability::ReadFileSet(directory_);
  SecondCopy second = StartSecondCopy(directory_, kFirstDate);
  std::printf("second copy while the first runs:\n%s", second.log.c_str());
  EXPECT_EQ(reliability::ReadFileSet(directory_), before)
      << "the second copy wrote to the file set";
  EXPECT_FALSE(second.saved) << second.log;
  EXPECT_TRUE(second.met_refusal) << "no access-denied or sharing error reached the user:\n"
                                  << second.log;

  // The first copy goes on saving, and everything it saved is kept.
  ASSERT_TRUE(reliability::SaveRandomDays(first, kFirstDate + 5, 5, random, &saved));
  first.Close();
  storage::AppointmentFile again(files, fatal, reliability::TestClock(), directory_);
  ASSERT_EQ(reliability::OpenAsProgram(again).final_code, 0);
  for (const auto& [date, day] : saved) EXPECT_EQ(reliability::ReadDay(again, date), day) << date;
  EXPECT_FALSE(reliability::ReadDay(again, kSecondCopysDay));
}

TEST_F(TwoCopies, SecondCopiesStartedWhileTheFirstSavesChangeNothing) {
  // The first copy saves in a child process, on and on; second copies start
  // beside it again and again; then the first stops and its saves are checked.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    reliability::ProgramFiles files;
    quendaro::ThrowingFatalStop fatal;
    storage::AppointmentFile setup(files, fatal, reliability::TestClock(), directory_);
    ASSERT_EQ(reliability::OpenAsProgram(setup).final_code, 0);
  }
  pid_t first = fork();
  if (first == 0) {
    close(fds[0]);
    reliability::ProgramFiles files;
    quendaro::ThrowingFatalStop fatal;
    try {
      storage::AppointmentFile file(files, fatal, reliability::TestClock(), directory_);
      if (reliability::OpenAsProgram(file).final_code != 0) _exit(3);
      std::mt19937 random(2);
      for (std::int32_t i = 0; i < 400; ++i) {
        Day day =
            reliability::RandomDay(kFirstDate + static_cast<std::int32_t>(random() % 150), random);
        if (reliability::SaveDay(file, day) != 0) _exit(4);
        if (write(fds[1], day.data(), day.size()) != static_cast<ssize_t>(day.size())) _exit(5);
      }
    } catch (const quendaro::FatalStopped&) {
      _exit(6);
    }
    _exit(0);
  }
  close(fds[1]);
  // Let the first copy get going, then start second copies beside it.
  Day day(reliability::kDaySize, ' ');
  std::map<std::int32_t, Day> saved;
  auto take = [&] {
    std::size_t got = 0;
    while (got < day.size()) {
      ssize_t n = read(fds[0], day.data() + got, day.size() - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    saved[reliability::DateOf(day)] = day;
    return true;
  };
  ASSERT_TRUE(take());
  int second_copies = 0, refused = 0;
  for (int i = 0; i < 10; ++i) {
    SecondCopy second = StartSecondCopy(directory_, kFirstDate);
    ++second_copies;
    refused += second.met_refusal;
    EXPECT_FALSE(second.saved) << second.log;
    if (!take()) break;
  }
  while (take()) {
  }
  close(fds[0]);
  int status = 0;
  waitpid(first, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "first copy status " << status;
  EXPECT_EQ(refused, second_copies);

  reliability::ProgramFiles files;
  quendaro::ThrowingFatalStop fatal;
  storage::AppointmentFile file(files, fatal, reliability::TestClock(), directory_);
  ASSERT_EQ(reliability::OpenAsProgram(file).final_code, 0);
  for (const auto& [date, expected] : saved) {
    EXPECT_EQ(reliability::ReadDay(file, date), expected) << date;
  }
  EXPECT_FALSE(reliability::ReadDay(file, kSecondCopysDay));
  std::string why;
  EXPECT_TRUE(reliability::KeyAgreesWithData(
      file, reliability::ReadFacts(reliability::ReadFileSet(directory_)), &why))
      << why;
}

// The whole program as the second copy: it says that it only reads before a
// key is typed (opening screen, calendar, day sheet), and a day typed and
// saved with Ctrl-Enter meets the stop box with the refusal: Enter goes back
// to the calendar, whose markers show the day as the first copy saved it, and
// the run goes on; Esc ends it. Nothing is written either way.
TEST_F(TwoCopies, SecondCopySaysItOnlyReadsAndARefusedSaveGoesBackToTheCalendar) {
  namespace key = screen::key;
  program_tests::ProgramHarness harness;
  reliability::ProgramFiles files;
  quendaro::ThrowingFatalStop fatal;
  storage::AppointmentFile first(files, fatal, reliability::TestClock(), harness.directory());
  ASSERT_EQ(reliability::OpenAsProgram(first).final_code, 0);
  first.Clear();
  first.APP.DATE = kFirstDate;  // the harness's today
  first.APP.APPOINTMENT[0] = "FIRST COPY";
  first.APP.AM = 1;
  first.Add();
  ASSERT_EQ(first.ErrorCode(), 0);
  const auto before = reliability::ReadFileSet(harness.directory());

  for (const int stop_key : {key::kEnter, key::kEsc}) {
    SCOPED_TRACE(stop_key == key::kEnter ? "Enter" : "Esc");
    std::vector<int> keys = {'x', key::kEnter};  // the opening screen, then today's sheet
    program_tests::Type(keys, "SECOND COPY");
    keys.insert(keys.end(), {key::kCtrlEnter, key::F(1), stop_key, key::kCtrlEsc});
    const program_tests::RunResult run = harness.Run(keys);

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(reliability::ReadFileSet(harness.directory()), before);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_NE(program_tests::Row(run.frames[0], 15).find(
                  " ANOTHER COPY OF THE CALENDAR HOLDS THE FILES: THIS COPY ONLY READS "),
              std::string::npos);
    const platform::CellBuffer* calendar = nullptr;
    const platform::CellBuffer* sheet = nullptr;
    std::size_t box = run.frames.size();
    for (std::size_t i = 0; i < run.frames.size(); ++i) {
      const platform::CellBuffer& frame = run.frames[i];
      if (!calendar && program_tests::Row(frame, 25).starts_with("F1 help CtlEsc quit")) {
        calendar = &frame;
      }
      if (!sheet && program_tests::Row(frame, 2).find("APPOINTMENTS FOR") != std::string::npos) {
        sheet = &frame;
      }
      if (box == run.frames.size() &&
          program_tests::Row(frame, 15).find("Press Esc to quit") != std::string::npos) {
        box = i;
      }
    }
    ASSERT_TRUE(calendar && sheet && box < run.frames.size());
    EXPECT_EQ(program_tests::Row(*calendar, 25).substr(65), " READ ONLY COPY");
    EXPECT_EQ(program_tests::CellLine(*calendar, 10, 1).substr(0, 5), " 1 AM");
    EXPECT_EQ(program_tests::Row(*sheet, 8).substr(32, 15), " READ ONLY COPY");
    EXPECT_NE(program_tests::Row(run.frames[box], 13).find("'ACCESS DENIED'"), std::string::npos);
    EXPECT_EQ(run.tones, 1) << "F1 in the stop box";
    const platform::CellBuffer& last_calendar = program_tests::LastCalendarFrame(run);
    const bool calendar_after_box = &last_calendar > &run.frames[box];
    if (stop_key == key::kEnter) {
      // Back in the calendar: today's marker counts the day as the first copy
      // saved it (one morning line), not as the second copy typed it (two).
      ASSERT_TRUE(calendar_after_box);
      EXPECT_EQ(program_tests::CellLine(last_calendar, 10, 1), " 1 APPT AM");
    } else {
      EXPECT_FALSE(calendar_after_box) << "the run ended at the stop box";
    }
  }
  first.Close();
}

}  // namespace
