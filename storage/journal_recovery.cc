#include "storage/journal_recovery.h"

#include "platform/files/dos_errors.h"
#include "shell/error_codes.h"
#include "storage/file_set_names.h"
#include "storage/file_stop.h"
#include "storage/journal_records.h"

namespace storage {

using platform::DosError;
using platform::FileHandle;
using platform::kNoFile;

namespace {

bool HeldByOthers(const DosError& error) { return error.code == platform::dos::kAccessDenied; }

[[noreturn]] void NeedsWriter(quendaro::FatalStop& fatal, const std::string& journal,
                              const DosError& why) {
  const int extended = why.extended == platform::dos::kExtendedSharingViolation
                           ? platform::dos::kExtendedSharingViolation
                           : platform::dos::kAccessDenied;
  Halt(fatal, {journal, quendaro::error::kAccessDenied, platform::dos::kAccessDenied, extended});
}

}  // namespace

JournalNames FileSetNames(platform::FileServices& files, const std::string& directory) {
  auto name = [&](const char* file_name) {
    const std::string file = file_name;
    return files.FullPath(directory.empty() ? file : directory + "/" + file);
  };
  return {name(kJournalFileName), {name(kDataFileName), name(kMemoFileName), name(kKeyFileName)}};
}

Recovery RecoverFileSet(platform::FileServices& disk, quendaro::FatalStop& fatal,
                        const JournalNames& names) {
  if (!disk.Exists(names.journal)) return Recovery::kNone;
  FileHandle journal = kNoFile;
  DosError error = disk.Open(names.journal, platform::Access::kReadWrite,
                             platform::Sharing::kDenyWrite, &journal);
  if (error.code == platform::dos::kFileNotFound) return Recovery::kNone;
  if (error.extended == platform::dos::kSymbolicLink ||
      error.extended == platform::dos::kNotRegularFile) {
    // No journal of ours: journals are made as regular files of their own.
    // A link (or anything else) under the name is taken away, never followed.
    (void)disk.Delete(names.journal);
    return Recovery::kNone;
  }
  if (!error.ok()) {
    // The journal cannot be had for writing. Committed, it means that the set
    // is half changed: nothing of it may be shown, nor can it be mended here.
    if (!HeldByOthers(error)) StopOnDosError(fatal, names.journal, error);
    FileHandle reading = kNoFile;
    bool committed = true;
    if (disk.Open(names.journal, platform::Access::kReadOnly, platform::Sharing::kCompatibility,
                  &reading)
            .ok()) {
      DosError read_error;
      committed = JournalReader(disk, reading).ReadHeader(&read_error) || !read_error.ok();
      disk.Close(reading);
    }
    if (!committed) return Recovery::kNone;
    NeedsWriter(fatal, names.journal, error);
  }
  JournalReader reader(disk, journal);
  if (!reader.ReadHeader(&error)) {
    disk.Close(journal);
    if (!error.ok()) StopOnDosError(fatal, names.journal, error);
    (void)disk.Delete(names.journal);
    return Recovery::kDiscarded;
  }
  // The files it names, all open for writing before one byte is put back.
  std::array<bool, kJournalFiles> named{};
  JournalRecord record;
  while (reader.Next(&record, &error)) {
    if (record.kind != kJournalEnd) named[record.file] = true;
  }
  JournalFiles files;
  files.fill(kNoFile);
  auto close_files = [&] {
    for (FileHandle& file : files) {
      if (file != kNoFile) disk.Close(file);
      file = kNoFile;
    }
  };
  auto close_all = [&] {
    close_files();
    disk.Close(journal);
  };
  if (!error.ok()) {
    close_all();
    StopOnDosError(fatal, names.journal, error);
  }
  for (int n = 0; n < kJournalFiles; ++n) {
    if (!named[n]) continue;
    error = disk.Open(names.files[n], platform::Access::kReadWrite, platform::Sharing::kDenyWrite,
                      &files[n]);
    if (error.code == platform::dos::kFileNotFound) {
      files[n] = kNoFile;
      continue;
    }
    if (!error.ok()) {
      files[n] = kNoFile;
      close_all();
      if (HeldByOthers(error)) NeedsWriter(fatal, names.journal, error);
      StopOnDosError(fatal, names.files[n], error);
    }
  }
  if (ChangeIsWhole(disk, journal, files)) {
    close_files();
    Discard(disk, journal, names.journal);
    return Recovery::kWhole;
  }
  int failed = -1;
  error = RollBack(disk, journal, files, &failed);
  if (!error.ok()) {
    close_all();
    StopOnDosError(fatal, failed < 0 ? names.journal : names.files[failed], error);
  }
  close_files();
  Discard(disk, journal, names.journal);
  return Recovery::kRolledBack;
}

}  // namespace storage
