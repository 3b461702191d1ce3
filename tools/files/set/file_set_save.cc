#include "tools/files/set/file_set_save.h"

#include <chrono>
#include <thread>

#include "platform/files/dos_errors.h"
#include "shell/error_codes.h"
#include "storage/writer_lock.h"
#include "tools/files/set/output.h"
#include "tools/files/set/repair_leftovers.h"

namespace tools {

namespace {

// Tries at the writer lock when the program that held it has gone.
constexpr int kHolderGoneTries = 5;

std::string StoppedText(const quendaro::FatalStopped& stopped) {
  return "the file layer stopped: " + stopped.error.context +
         ": ERROR CODE:" + std::to_string(stopped.error.code) + " " +
         std::string(quendaro::ErrorText(stopped.error.code));
}

}  // namespace

bool SoundSet::Open(const std::string& directory, std::string* why) {
  directory_ = directory;
  std::string failed;
  const platform::DosError error = opened_.Open(files_, directory, &failed);
  if (!error.ok()) {
    *why = DosProblem("cannot read", failed, error);
    return false;
  }
  const SetSources sources = opened_.sources();
  present_ = sources.any_present();
  if (!present_) return true;
  scan_ = ScanFileSet(sources);
  if (!scan_.read_error.ok()) {
    *why = DosProblem("cannot read", PathIn(files_, directory, FileName(scan_.read_failed)),
                      scan_.read_error);
    return false;
  }
  // Problems past the kept ones are counted as damage, whatever they are.
  std::size_t damage = scan_.problem_count - scan_.problems.size();
  for (const Finding& f : scan_.problems) {
    damage += !(f.file == FileKind::kKey && !sources.key->present());
  }
  if (damage > 0) {
    *why = "the file set has " + std::to_string(damage) + (damage == 1 ? " problem" : " problems") +
           " ('quendaro-files check' lists them, 'quendaro-files repair' mends "
           "them); nothing changed";
    return false;
  }
  return true;
}

bool SoundSet::HasRecord(std::int32_t date) const {
  if (!present_ || date < quendaro::kFirstDaynum || date > quendaro::kLastDaynum) return false;
  return !scan_.kept.empty() && scan_.kept[date - quendaro::kFirstDaynum] != 0;
}

std::optional<Day> SoundSet::DayAt(std::int32_t date) {
  if (!HasRecord(date)) return std::nullopt;
  std::optional<Day> found;
  const platform::DosError error = ForEachSoundDay(
      scan_, date, date,
      [&found](const Day& day) {
        found = day;
        return false;
      },
      nullptr);
  if (!error.ok() && read_error_.ok()) read_error_ = error;
  return found;
}

bool SoundSet::ForEachDay(const std::function<bool(const Day& day)>& visit, std::string* why) {
  return ForEachDayIn(quendaro::kFirstDaynum, quendaro::kLastDaynum, visit, why);
}

bool SoundSet::ForEachDayIn(std::int32_t first, std::int32_t last,
                            const std::function<bool(const Day& day)>& visit, std::string* why) {
  if (!present_) return true;
  const platform::DosError error = ForEachSoundDay(scan_, first, last, visit, nullptr);
  if (error.ok()) return true;
  *why = DosProblem("cannot read", PathIn(files_, directory_, kDataName), error) +
         "; nothing changed";
  return false;
}

bool SoundSet::read_failed(std::string* why) const {
  if (read_error_.ok()) return false;
  *why = DosProblem("cannot read", PathIn(files_, directory_, kDataName), read_error_) +
         "; nothing changed";
  return true;
}

DaySaver::DaySaver(platform::FileServices& files, platform::Clock& clock,
                     const std::string& directory)
    : files_(files), clock_(clock), directory_(directory) {}

DaySaver::~DaySaver() = default;

bool DaySaver::Open(bool create, std::string* why) {
  // A holder that has let go by the time it is asked for (another
  // program's short run that just ended) is no reason to refuse.
  for (int attempt = 1;; ++attempt) {
    if (OpenOnce(create, why)) return true;
    if (!held_ || holder_known_ || attempt == kHolderGoneTries) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool DaySaver::OpenOnce(bool create, std::string* why) {
  if (file_) return true;
  held_ = false;
  holder_known_ = false;
  auto refuse_held = [&]() {
    held_ = true;
    const platform::WriteHolder holder = storage::SetWriterOf(files_, directory_);
    holder_known_ = holder.held && !holder.program.empty();
    *why = storage::HeldSetRefusal(holder);
    return false;
  };
  try {
    auto file = std::make_unique<storage::AppointmentFile>(files_, fatal_, clock_, directory_);
    const storage::WriterLock lock = storage::TakeWriterLock(*file, files_, directory_);
    switch (lock.outcome) {
      case storage::WriterLockOutcome::kTaken:
        break;
      case storage::WriterLockOutcome::kHeld:
        held_ = true;
        holder_known_ = lock.holder.held && !lock.holder.program.empty();
        *why = lock.why;
        return false;
      case storage::WriterLockOutcome::kNoSet:
        if (!create) {
          *why = "no file set (" + std::string(kDataName) + ") in " + PathIn(files_, directory_, "");
          return false;
        }
        // Made under the lock: a set another program made meanwhile is
        // opened instead, one it holds refused (storage::AppointmentFile::Create).
        file->Create();
        if (file->ErrorCode() == 0 && file->WriteRefusal() == platform::SharingViolation()) {
          file->Close();
          return refuse_held();
        }
        if (file->ErrorCode() != 0 && file->LastDosError() == platform::SharingViolation()) {
          return refuse_held();
        }
        if (file->ErrorCode() != 0) {
          *why = "creating the file set left code " + std::to_string(file->ErrorCode()) + " " +
                 file->Error();
          return false;
        }
        break;
      case storage::WriterLockOutcome::kFailed:
        *why = lock.why;
        return false;
    }
    file_ = std::move(file);
    // Under the lock: a killed repair's new files are of no use any more.
    (void)RemoveRepairLeftovers(files_, directory_);
  } catch (const quendaro::FatalStopped& stopped) {
    *why = StoppedText(stopped);
    return false;
  }
  return true;
}

bool DaySaver::Read(std::int32_t date, std::optional<Day>* found, std::string* why) {
  found->reset();
  if (!Open(true, why)) return false;
  storage::AppointmentFile& file = *file_;
  try {
    file.Clear();
    file.APP.DATE = date;
    file.Get();
    if (file.ErrorCode() == quendaro::error::kRecordNotFound) return true;
    if (file.ErrorCode() != 0) {
      *why = "reading " + IsoDate(date) + " left code " + std::to_string(file.ErrorCode()) + " " +
             file.Error() + "; nothing changed";
      return false;
    }
    *found = TakeDay(file);
  } catch (const quendaro::FatalStopped& stopped) {
    *why = StoppedText(stopped) + "; nothing changed";
    return false;
  }
  return true;
}

bool DaySaver::Save(const std::vector<PlannedDay>& days, std::string* why) {
  std::size_t at = 0;
  return SaveEach(
      [&days, &at](PlannedDay* day, std::string*) {
        if (at == days.size()) return false;
        *day = days[at++];
        return true;
      },
      why);
}

bool DaySaver::SaveEach(const DaySource& next, std::string* why) {
  why->clear();
  PlannedDay planned;
  if (!next(&planned, why)) return why->empty();
  if (!Open(true, why)) return false;
  storage::AppointmentFile& file = *file_;
  try {
    file.BeginBatch();
    do {
      file.Clear();
      file.APP.DATE = planned.day.date;
      file.Get();
      const bool found = file.ErrorCode() == 0;
      PutDay(planned.day, file);
      if (found) {
        file.Put();
      } else {
        file.Add();
      }
      if (file.ErrorCode() != 0) {
        *why = "saving " + IsoDate(planned.day.date) + " left code " +
               std::to_string(file.ErrorCode()) + " " + file.Error() + "; nothing changed";
        file.AbandonBatch();
        return false;
      }
    } while (next(&planned, why));
    if (!why->empty()) {
      file.AbandonBatch();
      return false;
    }
    file.CommitBatch();
  } catch (const quendaro::FatalStopped& stopped) {
    *why = StoppedText(stopped);
    if (file.InBatch()) file.AbandonBatch();
    return false;
  }
  return true;
}

int LockThenRead(DaySaver& saver, SoundSet& set, const std::string& directory, bool write,
                 bool create, std::string* why) {
  if (write && !saver.Open(create, why)) {
    if (saver.held()) return kExitHeld;
    // A set the storage layer will not open is damaged, most often: the
    // scan says how, as check would, where it can.
    std::string damage;
    if (!set.Open(directory, &damage)) *why = damage;
    return kExitError;
  }
  return set.Open(directory, why) ? kExitOk : kExitError;
}

}  // namespace tools
