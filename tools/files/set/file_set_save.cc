#include "tools/files/set/file_set_save.h"

#include "platform/files/dos_errors.h"
#include "shell/error_codes.h"
#include "tools/files/set/output.h"

namespace tools {

namespace {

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
  if (!present_) return true;
  const platform::DosError error =
      ForEachSoundDay(scan_, quendaro::kFirstDaynum, quendaro::kLastDaynum, visit, nullptr);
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
  if (file_) return true;
  const std::string data_path = PathIn(files_, directory_, kDataName);
  const bool exists = files_.Exists(data_path);
  if (exists) {
    platform::FileHandle probe = platform::kNoFile;
    const platform::DosError error = files_.Open(data_path, platform::Access::kReadWrite,
                                                 platform::Sharing::kDenyWrite, &probe);
    if (error == platform::SharingViolation()) {
      *why = kHeldText;
      held_ = true;
      return false;
    }
    if (!error.ok()) {
      *why = DosProblem("cannot open", data_path, error) + " for writing";
      return false;
    }
    (void)files_.Close(probe);
  }
  try {
    auto file = std::make_unique<storage::AppointmentFile>(files_, fatal_, clock_, directory_);
    file->Open();
    if (file->ErrorCode() == quendaro::error::kKeyFileMustBeRebuilt) file->BuildKey();
    if (file->ErrorCode() == quendaro::error::kFileNotFound && create && !exists) file->Create();
    // The calendar may have taken the set between the look above and this
    // open, which then opened it for reading only or was refused a file.
    if ((file->ErrorCode() == 0 && file->WriteRefusal() == platform::SharingViolation()) ||
        (file->ErrorCode() != 0 && file->LastDosError() == platform::SharingViolation())) {
      *why = kHeldText;
      held_ = true;
      return false;
    }
    if (file->ErrorCode() != 0) {
      *why = "opening the file set left code " + std::to_string(file->ErrorCode()) + " " +
             file->Error();
      return false;
    }
    file_ = std::move(file);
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
  if (days.empty()) return true;
  if (!Open(true, why)) return false;
  storage::AppointmentFile& file = *file_;
  try {
    file.BeginBatch();
    for (const PlannedDay& planned : days) {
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
    }
    file.CommitBatch();
  } catch (const quendaro::FatalStopped& stopped) {
    *why = StoppedText(stopped);
    if (file.InBatch()) file.AbandonBatch();
    return false;
  }
  return true;
}

}  // namespace tools
