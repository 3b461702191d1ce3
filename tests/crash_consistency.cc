// Kills a program that is saving days, again and again, and checks after
// every kill that the file set opens as the program opens it and still holds
// every day whose save had returned.
//
//   crash_consistency [--rounds N] [--seed S] [--dir DIRECTORY] [--keep]
//
// Each round forks a child that opens the file set in DIRECTORY as the main
// procedure does and then saves random days (adds and rewrites, remarks of
// every length) through the appointment file, as the day sheet saves them.
// Before each save it sends the day to the parent through a pipe, and after
// the save returned it sends an acknowledgement. The parent kills the child
// with SIGKILL at a random moment: after a random number of acknowledged
// saves, a random fraction of a save's time later. Then the parent opens the
// file set itself and requires:
//   - it opens (a missing key file is rebuilt; nothing else may be needed);
//   - every acknowledged save reads back byte for byte;
//   - the day whose save was under way reads back wholly as before or
//     wholly as sent, its record and its remark alike (the save is one change
//     under the journal, which the open undoes when the kill cut it off): a
//     day with one from each save, or torn, is a failure;
//   - no memo block is lost (in no chain and not free);
//   - the key agrees with the data file (one entry per record, each found);
//     when it does not, the disagreement is counted, and a copy of the file
//     set whose key is deleted and rebuilt must agree and hold every save;
//     the program itself goes on with the file set as it found it.
// Every eighth round deletes the key file first, so that kills also land in
// the rebuild at start-up. Exit status 0 when nothing was lost.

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
#include "tests/reliability_support.h"

namespace {

using reliability::Day;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kFirstDate = 82000;  // days around 2025
constexpr std::int32_t kDatePool = 1000;

using Message = reliability::ChildMessage;
using reliability::ReadMessage;
using reliability::SendMessage;

[[noreturn]] void RunChild(const std::string& directory, std::uint32_t seed, int fd) {
  reliability::ProgramFiles files;
  quendaro::ThrowingFatalStop fatal;
  try {
    storage::AppointmentFile file(files, fatal, reliability::TestClock(), directory);
    reliability::OpenOutcome outcome = reliability::OpenAsProgram(file);
    if (outcome.final_code != 0) {
      SendMessage(fd, 'X', 0, "the open at start left code " + std::to_string(outcome.final_code));
      _exit(3);
    }
    SendMessage(fd, 'O', 0);
    std::mt19937 random(seed);
    for (std::uint32_t op = 1;; ++op) {
      const std::int32_t date = kFirstDate + static_cast<std::int32_t>(random() % kDatePool);
      const Day day = reliability::RandomDay(date, random);
      SendMessage(fd, 'B', op, day);
      const int code = reliability::SaveDay(file, day);
      if (code != 0) {
        SendMessage(fd, 'X', op, "a save left code " + std::to_string(code) + " " + file.Error());
        _exit(3);
      }
      SendMessage(fd, 'D', op);
    }
  } catch (const quendaro::FatalStopped& stopped) {
    SendMessage(fd, 'X', 0,
         "fatal stop: " + stopped.error.context + " code " + std::to_string(stopped.error.code) +
             " dos " + std::to_string(stopped.error.dos_error));
    _exit(4);
  }
}

struct Figures {
  int rounds = 0;
  int kills = 0;
  long saves_acknowledged = 0;
  long saves_checked = 0;
  long saves_lost = 0;
  int in_flight = 0;
  int under_way_kinds[4] = {};  // by reliability::UnderWay
  int kills_at_start = 0;
  int rebuilds_at_open = 0;
  int disagreements = 0;
  int leaked_blocks = 0;  // memo blocks in no chain and not free, the most after a kill
};

struct Pending {
  std::uint32_t op = 0;
  Day day;
};

class Checker {
 public:
  Checker(std::string directory, Figures& figures)
      : directory_(std::move(directory)), figures_(figures) {}

  // Applies what the child reported; false when the child stopped by itself.
  bool Take(const Message& message) {
    switch (message.kind) {
      case 'B':
        pending_ = Pending{message.op, Day(message.day, reliability::kDaySize)};
        return true;
      case 'D':
        if (pending_ && pending_->op == message.op) {
          model_[reliability::DateOf(pending_->day)] = {pending_->day};
          pending_.reset();
          ++figures_.saves_acknowledged;
        }
        return true;
      case 'O':
        opened_ = true;
        return true;
      default:
        std::fprintf(stderr, "the child stopped: %.*s\n", static_cast<int>(sizeof message.day),
                     message.day);
        return false;
    }
  }

  bool opened() const { return opened_; }
  void StartRound() { opened_ = false; }

  // Opens the file set as the program does and checks it; false on a fault.
  bool Check() {
    reliability::ProgramFiles files;
    quendaro::ThrowingFatalStop fatal;
    try {
      storage::AppointmentFile file(files, fatal, reliability::TestClock(), directory_);
      reliability::OpenOutcome outcome = reliability::OpenAsProgram(file);
      figures_.rebuilds_at_open += outcome.rebuilt;
      if (outcome.created && !model_.empty())
        return Fail("a new file set was created over saved days");
      if (outcome.final_code != 0) {
        return Fail("the file set does not open: code " + std::to_string(outcome.final_code) +
                    " (open left " + std::to_string(outcome.open_code) + ")");
      }
      if (!CheckDays(file)) return false;
      const int leaked = reliability::LeakedMemoBlocks(reliability::ReadFileSet(directory_));
      figures_.leaked_blocks = std::max(figures_.leaked_blocks, leaked);
      if (leaked != 0) return Fail(std::to_string(leaked) + " memo blocks are lost");
      std::string why;
      if (!reliability::KeyAgreesWithData(file, Facts(directory_), &why)) {
        // The program goes on with the key as it is; a rebuild of a copy
        // must give a key that agrees and keeps every day.
        ++figures_.disagreements;
        std::printf("round %d: the key disagrees with the data (%s)\n", figures_.rounds,
                    why.c_str());
        const std::string copy = directory_ + ".rebuilt";
        reliability::RemoveDirectory(copy);
        reliability::CopyFileSet(directory_, copy);
        std::remove((copy + "/" + reliability::kKeyName).c_str());
        storage::AppointmentFile rebuilt(files, fatal, reliability::TestClock(), copy);
        outcome = reliability::OpenAsProgram(rebuilt);
        if (!outcome.rebuilt || outcome.final_code != 0) return Fail("the rebuild failed");
        if (!reliability::KeyAgreesWithData(rebuilt, Facts(copy), &why)) {
          return Fail("the rebuilt key disagrees with the data: " + why);
        }
        if (!CheckDays(rebuilt)) return false;
        rebuilt.Close();
        reliability::RemoveDirectory(copy);
      }
      return true;
    } catch (const quendaro::FatalStopped& stopped) {
      return Fail("fatal stop: " + stopped.error.context + " code " +
                  std::to_string(stopped.error.code) + " dos " +
                  std::to_string(stopped.error.dos_error));
    }
  }

 private:
  static reliability::FileSetFacts Facts(const std::string& directory) {
    return reliability::ReadFacts(reliability::ReadFileSet(directory));
  }

  bool CheckDays(storage::AppointmentFile& file) {
    long lost = 0;
    const std::optional<std::int32_t> pending_date =
        pending_ ? std::optional(reliability::DateOf(pending_->day)) : std::nullopt;
    for (const auto& [date, states] : model_) {
      if (date == pending_date) continue;
      ++figures_.saves_checked;
      std::optional<Day> found = reliability::ReadDay(file, date);
      if (std::find(states.begin(), states.end(), found) == states.end()) {
        ++lost;
        std::printf("round %d: day %d %s\n", figures_.rounds, date,
                    found ? "reads back changed" : "is missing");
      }
    }
    if (pending_date) {
      auto known = model_.find(*pending_date);
      const States before = known == model_.end() ? States{std::nullopt} : known->second;
      std::optional<Day> found = reliability::ReadDay(file, *pending_date);
      reliability::UnderWay under_way = reliability::UnderWay::kTorn;
      for (const std::optional<Day>& state : before) {
        under_way = std::min(under_way, reliability::Classify(state, pending_->day, found));
      }
      ++figures_.in_flight;
      ++figures_.under_way_kinds[static_cast<int>(under_way)];
      // A remark is written into blocks of its own before the record links
      // it, so the record and its remark always come from the same save.
      if (under_way == reliability::UnderWay::kRemarkMixed) {
        ++lost;
        std::printf("round %d: day %d, saved when the kill came, has the remark of another save\n",
                    figures_.rounds, *pending_date);
      }
      // A kill may stop the write of a record between two pages; the journal
      // puts the old bytes back at the open, so no day comes back torn.
      if (under_way == reliability::UnderWay::kTorn) {
        ++lost;
        std::printf("round %d: day %d, saved when the kill came, is damaged\n", figures_.rounds,
                    *pending_date);
        for (const std::optional<Day>& state : before) {
          std::printf("  %s\n", reliability::Difference(state, pending_->day, found).c_str());
        }
      }
      // A save found wholly there stays; one found absent may still come
      // to light (a record written whose key entry was not) when the key is
      // rebuilt. Either is the save wholly there or wholly absent.
      States after = {found};
      if (under_way == reliability::UnderWay::kAsBefore) {
        after = before;
        after.push_back(pending_->day);
      }
      model_[*pending_date] = after;
      pending_.reset();
    }
    figures_.saves_lost += lost;
    return lost == 0;
  }

  bool Fail(const std::string& why) {
    std::printf("round %d: %s\n", figures_.rounds, why.c_str());
    return false;
  }

  std::string directory_;
  Figures& figures_;
  // What each day saved so far may read as: one day once a save of it
  // returned; before and after a save the kill interrupted, either.
  using States = std::vector<std::optional<Day>>;
  std::map<std::int32_t, States> model_;
  std::optional<Pending> pending_;
  bool opened_ = false;
};

// Runs one round; false on a fault.
bool Round(const std::string& directory, Checker& checker, Figures& figures, std::mt19937& random,
           double& save_micros, double& start_micros) {
  if (figures.rounds % 8 == 5) std::remove((directory + "/" + reliability::kKeyName).c_str());
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::uint32_t child_seed = random();
  const auto started = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    RunChild(directory, child_seed, fds[1]);
  }
  close(fds[1]);

  // When to kill: after 0-9 acknowledged saves, somewhere within the next one
  // (or within the start-up when no save is to be waited for).
  const int acks_to_wait = static_cast<int>(random() % 10);
  const double fraction = std::uniform_real_distribution<double>(0, 1.5)(random);
  checker.StartRound();
  bool child_alive = true;
  int acks = 0;
  auto last = started;
  Message message;
  while (acks < acks_to_wait && child_alive) {
    if (!ReadMessage(fds[0], &message)) break;
    child_alive = checker.Take(message);
    const auto now = Clock::now();
    const double micros = std::chrono::duration<double, std::micro>(now - last).count();
    if (message.kind == 'O') {
      start_micros = 0.8 * start_micros + 0.2 * micros;
      last = now;
    } else if (message.kind == 'D') {
      save_micros = 0.8 * save_micros + 0.2 * micros;
      last = now;
      ++acks;
    }
  }
  if (acks == 0) ++figures.kills_at_start;
  const double wait = fraction * (acks == 0 ? start_micros : save_micros);
  if (child_alive) usleep(static_cast<useconds_t>(wait));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  while (child_alive && ReadMessage(fds[0], &message)) child_alive = checker.Take(message);
  close(fds[0]);
  if (!child_alive) return false;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++figures.kills;
  return checker.Check();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 50;
  std::uint32_t seed = static_cast<std::uint32_t>(std::random_device{}());
  std::string directory;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--dir" && i + 1 < argc) {
      directory = argv[++i];
    } else if (arg == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: %s [--rounds N] [--seed S] [--dir DIRECTORY] [--keep]\n",
                   argv[0]);
      return 2;
    }
  }
  const bool own_directory = directory.empty();
  if (own_directory) directory = reliability::MakeTempDirectory("crash");
  std::printf("crash consistency: %d rounds in %s, seed %u\n", rounds, directory.c_str(), seed);
  std::fflush(stdout);

  std::mt19937 random(seed);
  Figures figures;
  Checker checker(directory, figures);
  double save_micros = 2000, start_micros = 2000;
  bool ok = true;
  for (; figures.rounds < rounds && ok; ++figures.rounds) {
    ok = Round(directory, checker, figures, random, save_micros, start_micros);
  }
  std::printf(
      "rounds %d, kills %d (%d during start-up), saves acknowledged %ld, saves checked %ld, "
      "saves lost %ld\n"
      "saves under way at the kill %d (wholly as before %d, wholly as sent %d, record and "
      "remark from different saves %d, damaged %d)\n"
      "key rebuilds at start %d, key disagreements mended by a rebuild %d, memo blocks lost %d, "
      "mean save %.0f us\n",
      figures.rounds, figures.kills, figures.kills_at_start, figures.saves_acknowledged,
      figures.saves_checked, figures.saves_lost, figures.in_flight, figures.under_way_kinds[0],
      figures.under_way_kinds[1], figures.under_way_kinds[2], figures.under_way_kinds[3],
      figures.rebuilds_at_open, figures.disagreements, figures.leaked_blocks, save_micros);
  if (!ok) {
    std::printf("FAILED in round %d (seed %u); the file set is kept in %s\n", figures.rounds - 1,
                seed, directory.c_str());
    return 1;
  }
  if (own_directory && !keep) reliability::RemoveDirectory(directory);
  return 0;
}
