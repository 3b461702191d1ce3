// Kills aimed at the moments inside a save: a child process rewrites days
// whose record slots straddle a 4 KiB page of the data file, with remarks
// made longer, shorter, blank and full in turn, through the appointment file
// over the program's own files (the page cache over POSIX files); the parent
// kills it with SIGKILL a random time into a save, spread over the time that
// a save takes; every third round sends SIGTERM instead, which must wait for
// the save: the child then ends with no journal left behind. After each kill
// the parent opens the set as the program does and requires:
//   - it opens without a key rebuild, and no journal is left;
//   - every acknowledged save reads back byte for byte;
//   - the day under way reads wholly as before or wholly as sent, its record
//     and its remark alike (a torn or mixed day is a failure);
//   - no memo block is lost (in no chain, not free).
//
//   kill_hunt [--rounds N] [--seed S] [--dir DIRECTORY]
//
// Exit status 0 when every round passed; the figures go to standard output.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "storage/data_format.h"
#include "storage/journal.h"
#include "tests/reliability_support.h"

namespace {

using reliability::Day;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kFirstDate = 82000;
constexpr int kDays = 150;  // slots 1-150: 124 KiB of records, 31 page boundaries

using Message = reliability::ChildMessage;
using reliability::ReadMessage;
using reliability::SendMessage;

// The days whose slot (slot n holds the n-th day added) crosses a 4 KiB page.
std::vector<std::int32_t> StraddlingDates() {
  std::vector<std::int32_t> dates;
  for (std::uint32_t n = 1; n <= kDays; ++n) {
    const std::uint64_t start = storage::SlotOffset(storage::kDataOffset, n);
    if (start / 4096 != (start + storage::kSlotLength - 1) / 4096) {
      dates.push_back(kFirstDate + static_cast<std::int32_t>(n) - 1);
    }
  }
  return dates;
}

// A new version of the day: new lines, and a remark that is by turns longer
// (one block to two), shorter (two to one), blank and full.
Day NextVersion(std::int32_t date, std::uint32_t op, std::mt19937& random) {
  Day day = reliability::RandomDay(date, random);
  static constexpr std::size_t kLengths[] = {375, 5, 0, 253, 252, 120};
  const std::size_t length = kLengths[op % std::size(kLengths)];
  char* remark = day.data() + storage::kRecordLength;
  for (std::size_t i = 0; i < storage::kRemarkLength; ++i) {
    remark[i] = i < length ? static_cast<char>('A' + (op + i) % 26) : ' ';
  }
  return day;
}

[[noreturn]] void RunChild(const std::string& directory, const std::vector<std::int32_t>& targets,
                           std::uint32_t seed, int fd) {
  reliability::ProgramFiles files;
  quendaro::ThrowingFatalStop fatal;
  try {
    storage::AppointmentFile file(files, fatal, reliability::TestClock(), directory);
    if (reliability::OpenAsProgram(file).final_code != 0) {
      SendMessage(fd, 'X', 0, "the open left a code");
      _exit(3);
    }
    std::mt19937 random(seed);
    for (std::uint32_t op = 1;; ++op) {
      const Day day = NextVersion(targets[random() % targets.size()], op + seed, random);
      SendMessage(fd, 'B', op, day);
      if (reliability::SaveDay(file, day) != 0) {
        SendMessage(fd, 'X', op, "a save left code " + std::to_string(file.ErrorCode()));
        _exit(3);
      }
      SendMessage(fd, 'D', op);
    }
  } catch (const quendaro::FatalStopped& stopped) {
    SendMessage(fd, 'X', 0, "fatal stop: " + stopped.error.context);
    _exit(4);
  }
}

struct Figures {
  int rounds = 0;
  int inside_a_save = 0;  // kills that found a save begun and not returned
  int under_way[4] = {};  // by reliability::UnderWay
  long saves_checked = 0;
  int lost = 0;
  int leaked_blocks = 0;
  int rebuilds = 0;
  int journals_left = 0;
  int terms = 0;                // rounds ended by SIGTERM
  int journals_after_term = 0;  // a save cut off by SIGTERM (a failure)
  int failures = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 200;
  std::uint32_t seed = 20261224;
  std::string directory;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds")
      rounds = std::atoi(argv[i + 1]);
    else if (option == "--seed")
      seed = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    else if (option == "--dir")
      directory = argv[i + 1];
  }
  const bool own_directory = directory.empty();
  if (own_directory) directory = reliability::MakeTempDirectory("kill-hunt");
  const std::vector<std::int32_t> targets = StraddlingDates();

  // The set: kDays days, so that the slots of `targets` straddle pages.
  std::map<std::int32_t, Day> model;
  {
    reliability::ProgramFiles files;
    quendaro::ThrowingFatalStop fatal;
    storage::AppointmentFile file(files, fatal, reliability::TestClock(), directory);
    reliability::OpenAsProgram(file);
    std::mt19937 random(seed);
    for (int i = 0; i < kDays; ++i) {
      const Day day = NextVersion(kFirstDate + i, static_cast<std::uint32_t>(i), random);
      if (reliability::SaveDay(file, day) != 0) {
        std::fprintf(stderr, "kill_hunt: the set could not be made\n");
        return 2;
      }
      model[kFirstDate + i] = day;
    }
  }

  Figures figures;
  platform::PosixFileServices files_for_names;
  std::mt19937 random(seed ^ 0x5EED);
  double save_micros = 2000;  // the time a save takes, as last measured
  for (int round = 0; round < rounds; ++round) {
    int fds[2];
    if (pipe(fds) != 0) return 2;
    const std::uint32_t child_seed = seed + static_cast<std::uint32_t>(round) * 7919;
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      RunChild(directory, targets, child_seed, fds[1]);
    }
    close(fds[1]);
    // Let 0-3 saves return, then kill a random time into the next one.
    const int saves_before = static_cast<int>(random() % 4);
    const double aim = std::uniform_real_distribution<double>(0, 1.1)(random);
    std::optional<Day> under_way;
    int returned = 0;
    Clock::time_point began;
    Message message;
    bool killed = false;
    while (!killed && ReadMessage(fds[0], &message)) {
      if (message.kind == 'B') {
        under_way = Day(message.day, reliability::kDaySize);
        began = Clock::now();
        if (returned == saves_before) {
          const auto until =
              began + std::chrono::microseconds(static_cast<long>(aim * save_micros));
          while (Clock::now() < until) {
          }
          kill(child, round % 3 == 2 ? SIGTERM : SIGKILL);
          killed = true;
        }
      } else if (message.kind == 'D') {
        const double took = std::chrono::duration<double, std::micro>(Clock::now() - began).count();
        save_micros = 0.8 * save_micros + 0.2 * took;
        model[reliability::DateOf(*under_way)] = *under_way;
        under_way.reset();
        ++returned;
      } else {
        std::fprintf(stderr, "round %d: the child stopped: %.*s\n", round,
                     static_cast<int>(sizeof message.day), message.day);
        ++figures.failures;
        break;
      }
    }
    // What the child did between the last message read and the kill: saves
    // that returned, and the one that began after them.
    while (ReadMessage(fds[0], &message)) {
      if (message.kind == 'B') {
        under_way = Day(message.day, reliability::kDaySize);
      } else if (message.kind == 'D' && under_way) {
        model[reliability::DateOf(*under_way)] = *under_way;
        under_way.reset();
      }
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ++figures.rounds;
    figures.inside_a_save += under_way.has_value();
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) {
      ++figures.terms;
      if (access(storage::FileSetNames(files_for_names, directory).journal.c_str(), F_OK) == 0) {
        std::printf("round %d: SIGTERM cut a save off\n", round);
        ++figures.journals_after_term;
      }
    }

    reliability::ProgramFiles files;
    quendaro::ThrowingFatalStop fatal;
    try {
      storage::AppointmentFile file(files, fatal, reliability::TestClock(), directory);
      const reliability::OpenOutcome opened = reliability::OpenAsProgram(file);
      figures.rebuilds += opened.rebuilt;
      if (opened.final_code != 0 || opened.rebuilt) {
        std::printf("round %d: the open left code %d (rebuilt: %d)\n", round, opened.final_code,
                    opened.rebuilt);
        ++figures.failures;
      }
      if (access(file.JournalFileName().c_str(), F_OK) == 0) ++figures.journals_left;
      const std::int32_t changing = under_way ? reliability::DateOf(*under_way) : 0;
      for (const auto& [date, day] : model) {
        if (date == changing) continue;
        ++figures.saves_checked;
        if (reliability::ReadDay(file, date) != day) {
          std::printf("round %d: the saved day %d does not read back\n", round, date);
          ++figures.lost;
        }
      }
      if (under_way) {
        const std::optional<Day> found = reliability::ReadDay(file, changing);
        const reliability::UnderWay kind =
            reliability::Classify(model[changing], *under_way, found);
        ++figures.under_way[static_cast<int>(kind)];
        if (kind == reliability::UnderWay::kAsSent) model[changing] = *under_way;
        if (kind == reliability::UnderWay::kRemarkMixed || kind == reliability::UnderWay::kTorn) {
          std::printf("round %d: day %d %s: %s\n", round, changing, reliability::UnderWayName(kind),
                      reliability::Difference(model[changing], *under_way, found).c_str());
        }
      }
      file.Close();
      const int leaked = reliability::LeakedMemoBlocks(reliability::ReadFileSet(directory));
      if (leaked != 0) std::printf("round %d: %d memo blocks lost\n", round, leaked);
      figures.leaked_blocks = std::max(figures.leaked_blocks, leaked);
    } catch (const quendaro::FatalStopped& stopped) {
      std::printf("round %d: the open stopped: %s code %d\n", round, stopped.error.context.c_str(),
                  stopped.error.code);
      ++figures.failures;
      break;
    }
  }
  if (own_directory) reliability::RemoveDirectory(directory);

  const int torn = figures.under_way[static_cast<int>(reliability::UnderWay::kTorn)];
  const int mixed = figures.under_way[static_cast<int>(reliability::UnderWay::kRemarkMixed)];
  std::printf(
      "kill hunt: rounds %d, kills inside a save %d (save about %.0f us), saves checked %ld, "
      "lost %d; the day under way: as before %d, as sent %d, mixed %d, torn %d; memo blocks "
      "lost %d, key rebuilds %d, journals left after the open %d; SIGTERM rounds %d, saves cut "
      "off by SIGTERM %d\n",
      figures.rounds, figures.inside_a_save, save_micros, figures.saves_checked, figures.lost,
      figures.under_way[static_cast<int>(reliability::UnderWay::kAsBefore)],
      figures.under_way[static_cast<int>(reliability::UnderWay::kAsSent)], mixed, torn,
      figures.leaked_blocks, figures.rebuilds, figures.journals_left, figures.terms,
      figures.journals_after_term);
  const bool sound = figures.failures == 0 && figures.lost == 0 && torn == 0 && mixed == 0 &&
                     figures.leaked_blocks == 0 && figures.journals_left == 0 &&
                     figures.journals_after_term == 0;
  return sound ? 0 : 1;
}
