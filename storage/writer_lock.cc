#include "storage/writer_lock.h"

#include "platform/files/dos_errors.h"
#include "shell/error_codes.h"
#include "storage/journal_recovery.h"

namespace storage {

platform::WriteHolder SetWriterOf(platform::FileServices& files, const std::string& directory) {
  return files.WriterOf(FileSetNames(files, directory).files[0]);
}

std::string HeldSetRefusal(const platform::WriteHolder& holder) {
  return HolderName(holder) + " has this set open for writing; close it and run again";
}

WriterLock TakeWriterLock(AppointmentFile& file, platform::FileServices& files,
                          const std::string& directory) {
  WriterLock lock;
  file.Open();
  if (file.ErrorCode() == quendaro::error::kKeyFileMustBeRebuilt) file.BuildKey();
  if (file.ErrorCode() == quendaro::error::kFileNotFound) {
    lock.outcome = WriterLockOutcome::kNoSet;
    lock.why = "there is no file set here";
    return lock;
  }
  if (file.ErrorCode() != 0) {
    lock.why =
        "opening the file set left code " + std::to_string(file.ErrorCode()) + " " + file.Error();
    file.Close();
    return lock;
  }
  const platform::DosError refusal = file.WriteRefusal();
  if (refusal.extended == platform::dos::kExtendedSharingViolation) {
    file.Close();
    lock.outcome = WriterLockOutcome::kHeld;
    lock.holder = SetWriterOf(files, directory);
    lock.why = HeldSetRefusal(lock.holder);
    return lock;
  }
  if (!refusal.ok()) {
    file.Close();
    lock.why = "the file set cannot be written here (read-only?)";
    return lock;
  }
  lock.outcome = WriterLockOutcome::kTaken;
  return lock;
}

}  // namespace storage
