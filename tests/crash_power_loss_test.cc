// Power cut at any call: the program saves days on a disk that dies after a
// random number of file calls; then the disk loses what was not committed
// (all of it, or in torn sectors). The next start must open the file set (a
// key rebuild at most) and find every day whose save had returned, and the
// day under way wholly as before or wholly as sent, torn sectors or not (the
// journal undoes a save cut off). The disk carries its
// file set from round to round, so that damage left by one cut shows in the
// rounds after it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "platform/files/cached_file_services.h"
#include "platform/files/fault_injecting_file_services.h"
#include "platform/files/memory_file_services.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "tests/reliability_support.h"

namespace {

using reliability::Day;

const std::string kDirectory = "/disk";
constexpr std::int32_t kFirstDate = 68670;
constexpr std::int32_t kDatePool = 200;
constexpr int kSavesPerRound = 8;

struct Figures {
  int rounds = 0;
  int cuts = 0;
  long saves = 0;
  long checked = 0;
  int under_way = 0;
  int under_way_kinds[4] = {};  // by reliability::UnderWay
  int rebuilds = 0;
  int disagreements = 0;
  std::vector<std::string> faults;
};

std::map<std::string, std::vector<std::uint8_t>> FileSet(const platform::MemoryFileServices& disk) {
  std::map<std::string, std::vector<std::uint8_t>> set;
  for (const auto& [path, bytes] : disk.Snapshot()) set[path.substr(kDirectory.size() + 1)] = bytes;
  return set;
}

class PowerCuts {
 public:
  // `cached`: through the program's page cache, as the program has its disk.
  PowerCuts(bool torn, bool cached, std::uint32_t seed)
      : torn_(torn), cached_(cached), random_(seed) {}

  void Round() {
    ++figures_.rounds;
    platform::FaultInjectingFileServices files(*disk_);
    files.CutPowerAfter(static_cast<int>(random_() % 400));
    quendaro::ThrowingFatalStop fatal;
    pending_.reset();
    try {
      platform::CachedFileServices cache(files);
      platform::FileServices& disk = cached_ ? static_cast<platform::FileServices&>(cache) : files;
      storage::AppointmentFile file(disk, fatal, reliability::TestClock(), kDirectory);
      const bool opened = reliability::OpenAsProgram(file).final_code == 0;
      for (int i = 0; opened && i < kSavesPerRound; ++i) {
        const std::int32_t date = kFirstDate + static_cast<std::int32_t>(random_() % kDatePool);
        pending_ = reliability::RandomDay(date, random_);
        if (reliability::SaveDay(file, *pending_) != 0) break;
        model_[date] = *pending_;
        pending_.reset();
        ++figures_.saves;
      }
    } catch (const quendaro::FatalStopped&) {
    }
    figures_.cuts += files.power_cut();
    if (torn_) {
      disk_->PowerLoss(random_);
    } else {
      disk_->PowerLoss();
    }
    Check();
  }

  const Figures& figures() const { return figures_; }

 private:
  void Fault(const std::string& what) {
    figures_.faults.push_back("round " + std::to_string(figures_.rounds) + ": " + what);
  }

  void Check() {
    quendaro::ThrowingFatalStop fatal;
    try {
      storage::AppointmentFile file(*disk_, fatal, reliability::TestClock(), kDirectory);
      reliability::OpenOutcome start = reliability::OpenAsProgram(file);
      figures_.rebuilds += start.rebuilt;
      if (start.final_code != 0)
        return Fault("the file set does not open: code " + std::to_string(start.final_code));
      if (start.created && !model_.empty()) return Fault("a new file set was made over saved days");
      CheckDays(file);
      std::string why;
      if (!reliability::KeyAgreesWithData(file, reliability::ReadFacts(FileSet(*disk_)), &why)) {
        ++figures_.disagreements;
        file.Close();
        disk_->Delete(kDirectory + "/" + reliability::kKeyName);
        start = reliability::OpenAsProgram(file);
        if (!start.rebuilt || start.final_code != 0) return Fault("the key cannot be rebuilt");
        if (!reliability::KeyAgreesWithData(file, reliability::ReadFacts(FileSet(*disk_)), &why)) {
          return Fault("the rebuilt key disagrees: " + why);
        }
        CheckDays(file);
      }
    } catch (const quendaro::FatalStopped& stopped) {
      Fault("the next start stops: " + stopped.error.context + " code " +
            std::to_string(stopped.error.code));
      // Go on from a sound file set, so that later rounds still count.
      model_.clear();
      disk_ = std::make_unique<platform::MemoryFileServices>(kDirectory);
    }
  }

  void CheckDays(storage::AppointmentFile& file) {
    const std::optional<std::int32_t> pending_date =
        pending_ ? std::optional(reliability::DateOf(*pending_)) : std::nullopt;
    for (const auto& [date, day] : model_) {
      if (date == pending_date) continue;
      ++figures_.checked;
      std::optional<Day> found = reliability::ReadDay(file, date);
      if (!found || *found != day)
        Fault("day " + std::to_string(date) + (found ? " changed" : " lost"));
    }
    if (!pending_date) return;
    ++figures_.under_way;
    std::optional<Day> found = reliability::ReadDay(file, *pending_date);
    auto before = model_.find(*pending_date);
    const reliability::UnderWay under_way = reliability::Classify(
        before == model_.end() ? std::nullopt : std::optional(before->second), *pending_, found);
    ++figures_.under_way_kinds[static_cast<int>(under_way)];
    // The save is one change under the journal: whatever sectors of it
    // reached the disk, the next start undoes it or finds it whole, so the
    // day reads wholly as before or as saved, also when sectors are torn.
    if (under_way == reliability::UnderWay::kTorn) {
      Fault("day " + std::to_string(*pending_date) + ", saved at the cut, is damaged");
    }
    if (under_way == reliability::UnderWay::kRemarkMixed) {
      Fault("day " + std::to_string(*pending_date) + ", saved at the cut, has another save's remark");
    }
    if (found) {
      model_[*pending_date] = *found;
    } else {
      model_.erase(*pending_date);
    }
    pending_.reset();
  }

  bool torn_;
  bool cached_;
  std::mt19937 random_;
  std::unique_ptr<platform::MemoryFileServices> disk_ =
      std::make_unique<platform::MemoryFileServices>(kDirectory);
  std::map<std::int32_t, Day> model_;
  std::optional<Day> pending_;
  Figures figures_;
};

void Report(const char* what, const Figures& figures) {
  std::printf(
      "%s: rounds %d, power cuts %d, saves returned %ld, saves checked %ld, faults %zu; "
      "saves under way %d (as before %d, as sent %d, record and remark from different saves %d, "
      "damaged %d), key rebuilds at start %d, key disagreements %d\n",
      what, figures.rounds, figures.cuts, figures.saves, figures.checked, figures.faults.size(),
      figures.under_way, figures.under_way_kinds[0], figures.under_way_kinds[1],
      figures.under_way_kinds[2], figures.under_way_kinds[3], figures.rebuilds,
      figures.disagreements);
  for (std::size_t i = 0; i < figures.faults.size() && i < 20; ++i) {
    ADD_FAILURE() << what << ": " << figures.faults[i];
  }
}

// Rounds of each test: 300, or QUENDARO_POWER_ROUNDS for a longer run by hand.
int Rounds() {
  const char* rounds = std::getenv("QUENDARO_POWER_ROUNDS");
  return rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : 300;
}

TEST(PowerLoss, UncommittedWritesLostAtAnyCall) {
  for (bool cached : {false, true}) {
    PowerCuts cuts(false, cached, 1);
    for (int round = 0; round < Rounds(); ++round) cuts.Round();
    Report(cached ? "power loss (page cache)" : "power loss", cuts.figures());
  }
}

TEST(PowerLoss, TornSectorsAtAnyCall) {
  for (bool cached : {false, true}) {
    PowerCuts cuts(true, cached, 2);
    for (int round = 0; round < Rounds(); ++round) cuts.Round();
    Report(cached ? "torn power loss (page cache)" : "torn power loss", cuts.figures());
  }
}

}  // namespace
