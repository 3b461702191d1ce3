// Faults at the file seam: every call that the appointment file makes on the
// file services (directly, and through the program's page cache) during
// create, open, rebuild, add and rewrite is made to fail in turn (disk full, a short write, an
// input/output error, a commit that does not reach the disk). After each fault:
//   - the operation either succeeded, or left a code, or stopped the program
//     with a report that names a file of the file set and the error;
//   - a save that reported success is on the disk, even after a power loss;
//   - the next start opens the file set (a key rebuild at most), every day
//     saved before is there byte for byte, and the day under way is wholly as
//     before or wholly as sent (a remark written while its record was not is
//     counted and shown, not failed: the two live in different files);
//   - saving that day again and rebuilding the key keeps every day.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/files/cached_file_services.h"
#include "platform/files/dos_errors.h"
#include "platform/files/fault_injecting_file_services.h"
#include "platform/files/memory_file_services.h"
#include "shell/error_codes.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "tests/reliability_support.h"

namespace {

using platform::Fault;
using platform::FaultInjectingFileServices;
using platform::FaultPlan;
using platform::FileCall;
using platform::MemoryFileServices;
using reliability::Day;

const std::string kDirectory = "/disk";
constexpr std::int32_t kFirstDate = 68670;  // 1 January 1989

enum class Step { kCreate, kOpen, kRebuild, kAdd, kRewrite };

struct Scenario {
  const char* name;
  Step step;
  int days;           // days saved before the step (every second date from kFirstDate)
  std::int32_t date;  // the day the step saves (add, rewrite)
  int remark_length;  // of the day it saves
};

// Days saved before: day i has a remark of 300 (two memo blocks), 100 (one
// block) or no characters, for i MOD 3 = 0, 1, 2.
int OldRemarkLength(int i) { return std::array{300, 100, 0}[i % 3]; }

constexpr Scenario kScenarios[] = {
    {"create", Step::kCreate, 0, 0, 0},
    {"open", Step::kOpen, 70, 0, 0},
    {"rebuild", Step::kRebuild, 70, 0, 0},
    // 62 days fill the one leaf: an addition in the middle splits it and
    // makes a new root, one at the end starts a new last leaf.
    {"add splitting a leaf", Step::kAdd, 62, kFirstDate + 61, 375},
    {"add at the end", Step::kAdd, 62, kFirstDate + 200, 253},
    {"add to a free block", Step::kAdd, 61, kFirstDate + 1, 100},
    {"rewrite lengthening a remark", Step::kRewrite, 62, kFirstDate + 2 * 1, 375},
    {"rewrite shortening a remark", Step::kRewrite, 62, kFirstDate + 2 * 3, 100},
    {"rewrite blanking a remark", Step::kRewrite, 62, kFirstDate + 2 * 6, 0},
    {"rewrite keeping the length", Step::kRewrite, 62, kFirstDate + 2 * 4, 100},
};

Day MakeDay(std::int32_t date, int remark_length, char fill) {
  Day day = reliability::BlankDay(date);
  int am = 0, pm = 0;
  for (int slot : {3, 20, 30, 47}) {
    if ((date + slot) % 3 == 0) continue;
    day.replace(4 + slot * storage::kLineLength, 5, std::string(5, fill));
    (slot < 24 ? am : pm)++;
  }
  day[820] = static_cast<char>(am);
  day[821] = static_cast<char>(pm);
  for (int i = 0; i < remark_length; ++i) {
    day[storage::kRecordLength + i] = static_cast<char>(fill + i % 7);
  }
  return day;
}

// A disk holding a file set with the scenario's days saved, and those days.
struct Disk {
  MemoryFileServices memory{kDirectory};
  std::map<std::int32_t, Day> saved;
};

std::unique_ptr<Disk> Prepare(const Scenario& scenario) {
  auto disk = std::make_unique<Disk>();
  if (scenario.step == Step::kCreate) return disk;
  quendaro::ThrowingFatalStop fatal;
  storage::AppointmentFile file(disk->memory, fatal, reliability::TestClock(), kDirectory);
  EXPECT_EQ(reliability::OpenAsProgram(file).final_code, 0);
  for (int i = 0; i < scenario.days; ++i) {
    Day day = MakeDay(kFirstDate + 2 * i, OldRemarkLength(i), static_cast<char>('A' + i % 20));
    EXPECT_EQ(reliability::SaveDay(file, day), 0);
    disk->saved[reliability::DateOf(day)] = day;
  }
  // Day 2 shortened: its second block goes on the free list for the next remark.
  if (scenario.days == 61) {
    Day shorter = MakeDay(kFirstDate, 30, 'z');
    EXPECT_EQ(reliability::SaveDay(file, shorter), 0);
    disk->saved[kFirstDate] = shorter;
  }
  file.Close();
  if (scenario.step == Step::kRebuild) disk->memory.Delete(kDirectory + "/QUENDARO.K01");
  return disk;
}

struct Outcome {
  bool stopped = false;
  quendaro::FatalError error;
  int code = 0;               // the code left, when not stopped
  std::optional<Day> saving;  // the day the step was saving
};

// Runs the step through `files`, or through the program's page cache over
// them; the fault plan (if any) is armed just before the step's own file
// calls begin.
Outcome RunStep(const Scenario& scenario, FaultInjectingFileServices& files,
                const std::optional<FaultPlan>& plan, bool cached) {
  auto arm = [&] {
    if (plan) {
      files.Arm(*plan);
    } else {
      files.Disarm();
    }
  };
  Outcome outcome;
  quendaro::ThrowingFatalStop fatal;
  platform::CachedFileServices cache(files);
  platform::FileServices& disk = cached ? static_cast<platform::FileServices&>(cache) : files;
  try {
    storage::AppointmentFile file(disk, fatal, reliability::TestClock(), kDirectory);
    switch (scenario.step) {
      case Step::kCreate:
      case Step::kOpen:
      case Step::kRebuild:
        arm();
        outcome.code = reliability::OpenAsProgram(file).final_code;
        break;
      case Step::kAdd:
      case Step::kRewrite: {
        if (reliability::OpenAsProgram(file).final_code != 0) {
          ADD_FAILURE() << "the prepared file set does not open";
          return outcome;
        }
        outcome.saving = MakeDay(scenario.date, scenario.remark_length, 'q');
        file.Clear();
        file.APP.DATE = scenario.date;
        arm();
        file.Get();
        const bool found = file.ErrorCode() == 0;
        EXPECT_EQ(found, scenario.step == Step::kRewrite);
        reliability::PutDay(file, *outcome.saving);
        if (found) {
          file.Put();
        } else {
          file.Add();
        }
        outcome.code = file.ErrorCode();
        break;
      }
    }
  } catch (const quendaro::FatalStopped& stopped) {
    outcome.stopped = true;
    outcome.error = stopped.error;
  }
  return outcome;
}

// The checks of the next start; returns what went wrong, empty when nothing.
// `under_way_counts` counts what became of the day under way, by UnderWay.
std::string NextStart(Disk& disk, const Outcome& outcome, int* under_way_counts) {
  quendaro::ThrowingFatalStop fatal;
  std::string problems;
  try {
    storage::AppointmentFile file(disk.memory, fatal, reliability::TestClock(), kDirectory);
    reliability::OpenOutcome start = reliability::OpenAsProgram(file);
    if (start.final_code != 0)
      return "the next start leaves code " + std::to_string(start.final_code);
    if (start.created && !disk.saved.empty()) return "the next start created a new file set";
    std::map<std::int32_t, Day> expected = disk.saved;
    if (outcome.saving) {
      const std::int32_t date = reliability::DateOf(*outcome.saving);
      std::optional<Day> found = reliability::ReadDay(file, date);
      const bool succeeded = !outcome.stopped && outcome.code == 0;
      auto before = disk.saved.find(date);
      const reliability::UnderWay under_way = reliability::Classify(
          before == disk.saved.end() ? std::nullopt : std::optional(before->second),
          *outcome.saving, found);
      ++under_way_counts[static_cast<int>(under_way)];
      if (succeeded && under_way != reliability::UnderWay::kAsSent) {
        problems += " a save that reported success is not on the disk;";
      }
      if (under_way == reliability::UnderWay::kTorn) problems += " the day under way is damaged;";
      if (under_way == reliability::UnderWay::kRemarkMixed) {
        problems += " the day under way has another save's remark;";
      }
      expected.erase(date);
    }
    for (const auto& [date, day] : expected) {
      std::optional<Day> found = reliability::ReadDay(file, date);
      if (!found || *found != day) {
        problems += " day " + std::to_string(date) + (found ? " changed;" : " lost;");
      }
    }
    if (!problems.empty()) return problems;
    // The user saves the day again; later the key is rebuilt.
    if (outcome.saving) {
      if (reliability::SaveDay(file, *outcome.saving) != 0) return "saving the day again fails";
      expected[reliability::DateOf(*outcome.saving)] = *outcome.saving;
    }
    file.Close();
    disk.memory.Delete(kDirectory + "/QUENDARO.K01");
    start = reliability::OpenAsProgram(file);
    if (!start.rebuilt || start.final_code != 0) return "the key cannot be rebuilt";
    for (const auto& [date, day] : expected) {
      std::optional<Day> found = reliability::ReadDay(file, date);
      if (!found || *found != day) {
        problems +=
            " after the rebuild day " + std::to_string(date) + (found ? " changed;" : " lost;");
      }
    }
  } catch (const quendaro::FatalStopped& stopped) {
    return "the next start stops: " + stopped.error.context + " code " +
           std::to_string(stopped.error.code);
  }
  return problems;
}

int DosNumberOf(FileCall call, Fault fault) {
  if (fault == Fault::kDiskFull || fault == Fault::kShortWrite) return platform::dos::kDiskFull;
  if (call == FileCall::kReadAt) return platform::dos::kReadFault;
  if (call == FileCall::kWriteAt || call == FileCall::kCommit) return platform::dos::kWriteFault;
  return platform::dos::kGeneralFailure;
}

std::vector<Fault> FaultsFor(FileCall call) {
  switch (call) {
    case FileCall::kWriteAt:
      return {Fault::kDiskFull, Fault::kShortWrite, Fault::kIoError};
    case FileCall::kCommit:
      return {Fault::kLostCommit, Fault::kDiskFull};
    case FileCall::kCreate:
      return {Fault::kDiskFull, Fault::kIoError};
    default:
      return {Fault::kIoError};
  }
}

// What the report of a stop must say: a file of the set and a code.
std::string CheckReport(const Outcome& outcome, int dos_number) {
  if (!outcome.stopped) return "";
  const quendaro::FatalError& error = outcome.error;
  if (error.context.find(kDirectory + "/QUENDARO.") != 0) {
    return "the report names no file of the set: '" + error.context + "'";
  }
  if (error.code == 0) return "the report carries no code";
  if (error.code != dos_number && error.dos_error != dos_number) {
    return "the report shows neither the DOS error " + std::to_string(dos_number) + ": " +
           quendaro::ErrorCodeLine(error.code) + " / " +
           quendaro::DosErrorLine(error.code, error.dos_error, error.extended);
  }
  return "";
}

TEST(FaultsAtTheFileSeam, EveryCallSiteFailsSafely) {
  int runs = 0, stops = 0, soft = 0, harmless = 0;
  int under_way_counts[4] = {};  // before, sent, record and remark apart, damaged
  std::vector<std::string> failures;
  for (bool cached : {false, true})
    for (const Scenario& scenario : kScenarios) {
      // First without faults, to count the calls of each kind the step makes.
      int counts[platform::kFileCallKinds] = {};
      {
        std::unique_ptr<Disk> disk = Prepare(scenario);
        FaultInjectingFileServices files(disk->memory);
        Outcome clean = RunStep(scenario, files, std::nullopt, cached);
        ASSERT_FALSE(clean.stopped) << scenario.name << ": " << clean.error.context;
        ASSERT_EQ(clean.code, 0) << scenario.name;
        for (int kind = 0; kind < platform::kFileCallKinds; ++kind) {
          counts[kind] = files.calls(static_cast<FileCall>(kind));
        }
      }
      for (int kind = 0; kind < platform::kFileCallKinds; ++kind) {
        const auto call = static_cast<FileCall>(kind);
        for (int nth = 1; nth <= counts[kind]; ++nth) {
          for (Fault fault : FaultsFor(call)) {
            for (bool power_loss : {false, true}) {
              std::unique_ptr<Disk> disk = Prepare(scenario);
              FaultInjectingFileServices files(disk->memory);
              // A full disk stays full, and refuses only what needs more room.
              FaultPlan plan(call, nth, fault, fault == Fault::kDiskFull);
              plan.growing_only = fault == Fault::kDiskFull || fault == Fault::kShortWrite;
              Outcome outcome = RunStep(scenario, files, plan, cached);
              ++runs;
              if (outcome.stopped) {
                ++stops;
              } else if (outcome.code != 0) {
                ++soft;
              } else {
                ++harmless;
              }
              std::string problem = CheckReport(outcome, DosNumberOf(call, fault));
              if (power_loss) {
                disk->memory.PowerLoss();
              } else {
                disk->memory.Kill();
              }
              if (problem.empty()) problem = NextStart(*disk, outcome, under_way_counts);
              if (!problem.empty()) {
                char where[200];
                std::snprintf(where, sizeof where, "%s%s, %s #%d, %s%s: ", scenario.name,
                              cached ? " (page cache)" : "", platform::FileCallName(call), nth,
                              platform::FaultName(fault), power_loss ? ", then a power loss" : "");
                failures.push_back(where + problem);
              }
            }
          }
        }
      }
    }
  std::printf(
      "fault runs %d: stopped with a report %d, soft code %d, no effect %d; the day under way "
      "was wholly as before %d, wholly as sent %d, record and remark from different saves %d, "
      "damaged %d\n",
      runs, stops, soft, harmless, under_way_counts[0], under_way_counts[1], under_way_counts[2],
      under_way_counts[3]);
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
