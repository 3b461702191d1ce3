#include "tools/files/file_set_save.h"

#include "platform/files/dos_errors.h"
#include "shell/error_codes.h"
#include "tools/files/commands.h"
#include "tools/files/file_set_scan.h"

namespace tools {

namespace {

std::string StoppedText(const quendaro::FatalStopped& stopped) {
  return "the file layer stopped: " + stopped.error.context +
         ": ERROR CODE:" + std::to_string(stopped.error.code) + " " +
         std::string(quendaro::ErrorText(stopped.error.code));
}

}  // namespace

bool ReadSoundSet(platform::FileServices& files, const std::string& directory, FileSetImage* set,
                  std::map<std::int32_t, Day>* days, std::string* why) {
  days->clear();
  std::string failed;
  const platform::DosError error = ReadFileSet(files, directory, set, &failed);
  if (!error.ok()) {
    *why = DosProblem("cannot read", failed, error);
    return false;
  }
  if (!set->any_present()) return true;
  const Scan scan = ScanFileSet(*set);
  std::size_t damage = 0;
  for (const Finding& f : scan.problems) damage += !(f.file == FileKind::kKey && !set->key.present);
  if (damage > 0) {
    *why = "the file set has " + std::to_string(damage) + (damage == 1 ? " problem" : " problems") +
           " ('quendaro-files check' lists them, 'quendaro-files repair' mends "
           "them); nothing changed";
    return false;
  }
  std::vector<std::string> unused;
  for (Day& day : SoundDays(scan, &unused)) days->emplace(day.date, std::move(day));
  return true;
}

DaySaver::DaySaver(platform::FileServices& files, platform::Clock& clock,
                     const std::string& directory)
    : files_(files), clock_(clock), directory_(directory) {}

DaySaver::~DaySaver() = default;

bool DaySaver::Open(bool create, std::string* why) {
  if (file_) return true;
  const std::string data_path = PathIn(files_, directory_, kDataName);
  // Taken before the storage layer opens anything: a file-not-found code must not lead to Create
  // when the data file was already there.
  const bool exists = files_.Exists(data_path);
  if (exists) {
    // The probe asks for write access and denies it to others, so a writer elsewhere shows up as a
    // sharing violation and gets its own message. It is closed before the real open, which it
    // could otherwise block.
    platform::FileHandle probe = platform::kNoFile;
    const platform::DosError error = files_.Open(data_path, platform::Access::kReadWrite,
                                                 platform::Sharing::kDenyWrite, &probe);
    if (error == platform::SharingViolation()) {
      *why = "another program (the calendar?) has the file set open for writing; "
             "leave it and try again; nothing changed";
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
    if (file->ErrorCode() != 0) {
      *why = "opening the file set left code " + std::to_string(file->ErrorCode()) + " " +
             file->Error();
      return false;
    }
    // Stored only after success; a failed open drops the local object and leaves Open free to try
    // again.
    file_ = std::move(file);
  } catch (const quendaro::FatalStopped& stopped) {
    *why = StoppedText(stopped);
    return false;
  }
  return true;
}

bool DaySaver::Save(const std::vector<PlannedDay>& days, std::string* why) {
  // With nothing to save, the set is neither opened nor created.
  if (days.empty()) return true;
  if (!Open(true, why)) return false;
  storage::AppointmentFile& file = *file_;
  try {
    file.BeginBatch();
    for (const PlannedDay& planned : days) {
      file.Clear();
      // Get looks up the date set here. PutDay follows Get so that the planned values are what Put
      // or Add writes.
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
    // The stop may come from BeginBatch itself, when there is no batch to abandon.
    if (file.InBatch()) file.AbandonBatch();
    return false;
  }
  return true;
}

}  // namespace tools
