// A real full disk: a child process saves days under a file-size limit
// (RLIMIT_FSIZE, with SIGXFSZ ignored, so that a write past the limit fails
// with EFBIG as one on a full disk fails with ENOSPC). The save that meets
// the limit stops the program with the report of a full disk (39) naming a
// file of the set; every day saved before is kept and the next start opens.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>
#include <string>

#include "platform/files/dos_errors.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "tests/reliability_support.h"

namespace {

using reliability::Day;

constexpr std::int32_t kFirstDate = 82538;
constexpr int kDaysBeforeTheLimit = 20;

// One message from the child: a day saved, or the report that stopped it.
struct Message {
  char kind;  // 'S' saved, 'H' halted
  int code;
  char text[256];
  char day[reliability::kDaySize];
};

void Send(int fd, const Message& message) {
  if (write(fd, &message, sizeof message) != sizeof message) _exit(5);
}

[[noreturn]] void SaveUntilTheDiskIsFull(const std::string& directory, int fd) {
  reliability::ProgramFiles files;
  quendaro::ThrowingFatalStop fatal;
  std::mt19937 random(5);
  try {
    storage::AppointmentFile file(files, fatal, reliability::TestClock(), directory);
    if (reliability::OpenAsProgram(file).final_code != 0) _exit(3);
    for (int i = 0;; ++i) {
      if (i == kDaysBeforeTheLimit) {
        // Room for about three more days in the data file.
        const auto sizes = reliability::ReadFileSet(directory);
        const rlimit limit{sizes.at(reliability::kDataName).size() + 3 * 827 + 100, RLIM_INFINITY};
        if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
      }
      const Day day = reliability::RandomDay(kFirstDate + i, random);
      Message message{};
      message.kind = 'S';
      std::memcpy(message.day, day.data(), day.size());
      if (reliability::SaveDay(file, day) != 0) _exit(6);
      Send(fd, message);
    }
  } catch (const quendaro::FatalStopped& stopped) {
    Message message{};
    message.kind = 'H';
    message.code = stopped.error.code;
    std::snprintf(message.text, sizeof message.text, "%s", stopped.error.context.c_str());
    Send(fd, message);
    _exit(0);
  }
}

TEST(FullDisk, FileSizeLimitStopsTheSaveAndKeepsEverySavedDay) {
  const std::string directory = reliability::MakeTempDirectory("full-disk");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    SaveUntilTheDiskIsFull(directory, fds[1]);
  }
  close(fds[1]);
  std::map<std::int32_t, Day> saved;
  Message message;
  std::optional<Message> halt;
  while (read(fds[0], &message, sizeof message) == sizeof message) {
    if (message.kind == 'S') {
      Day day(message.day, reliability::kDaySize);
      saved[reliability::DateOf(day)] = day;
    } else {
      halt = message;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  ASSERT_TRUE(halt) << "the full disk did not stop the program";
  EXPECT_EQ(halt->code, platform::dos::kDiskFull);
  EXPECT_EQ(std::string(halt->text).find(directory + "/QUENDARO."), 0u) << halt->text;
  EXPECT_GE(saved.size(), static_cast<std::size_t>(kDaysBeforeTheLimit));
  std::printf("full disk after %zu saved days: %s, code %d\n", saved.size(), halt->text,
              halt->code);

  reliability::ProgramFiles files;
  quendaro::ThrowingFatalStop fatal;
  storage::AppointmentFile file(files, fatal, reliability::TestClock(), directory);
  ASSERT_EQ(reliability::OpenAsProgram(file).final_code, 0);
  for (const auto& [date, day] : saved) EXPECT_EQ(reliability::ReadDay(file, date), day) << date;
  file.Close();
  reliability::RemoveDirectory(directory);
}

}  // namespace
