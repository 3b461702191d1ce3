#include "storage/journal_recovery.h"

#include <thread>

#include "platform/files/dos_errors.h"
#include "shell/error_codes.h"
#include "storage/file_set_names.h"
#include "storage/file_stop.h"
#include "storage/journal_fit.h"
#include "storage/journal_records.h"

namespace storage {

using platform::DosError;
using platform::FileHandle;
using platform::kNoFile;

namespace {

using Clock = std::chrono::steady_clock;

// Also true for a file that is merely read-only; the extended error tells the two apart.
bool HeldByOthers(const DosError& error) { return error.code == platform::dos::kAccessDenied; }

[[noreturn]] void NeedsWriter(quendaro::FatalStop& fatal, const std::string& journal,
                              const DosError& why) {
  // A sharing violation keeps its extended error; any other refusal is reported with plain access
  // denied there as well.
  const int extended = why.extended == platform::dos::kExtendedSharingViolation
                           ? platform::dos::kExtendedSharingViolation
                           : platform::dos::kAccessDenied;
  Halt(fatal, {journal, quendaro::error::kAccessDenied, platform::dos::kAccessDenied, extended});
}

// Whether the journal's header passes its check (read without writing).
bool Committed(platform::FileServices& disk, const JournalNames& names) {
  FileHandle reading = kNoFile;
  if (!disk.Open(names.journal, platform::Access::kReadOnly, platform::Sharing::kCompatibility,
                 &reading)
           .ok()) {
    return false;
  }
  DosError error;
  const bool committed = JournalReader(disk, reading).ReadHeader(&error) || !error.ok();
  disk.Close(reading);
  return committed;
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// A save went on past the wait: the report names who writes it.
[[noreturn]] void SaveGoesOn(quendaro::FatalStop& fatal, const JournalNames& names,
                             const platform::WriteHolder& holder, std::chrono::milliseconds wait) {
  Halt(fatal, {names.journal, quendaro::error::kAccessDenied, platform::dos::kAccessDenied,
               platform::dos::kExtendedSharingViolation,
               "A save by " + HolderName(holder) + " has not ended after " +
                   std::to_string(wait.count() / 1000) +
                   " seconds; nothing was read or changed: try again when it has."});
}

[[noreturn]] void NotAFile(quendaro::FatalStop& fatal, const JournalNames& names) {
  Halt(fatal, {names.journal, quendaro::error::kAccessDenied, platform::dos::kAccessDenied,
               platform::dos::kNotRegularFile,
               "The journal's name is taken by something that is no regular file (a "
               "directory?): no change could be saved. Remove or rename it; nothing was "
               "changed."});
}

}  // namespace

std::string HolderName(const platform::WriteHolder& holder) {
  std::string who;
  if (holder.program == "quendaro") {
    who = "the calendar";
  } else if (holder.program.rfind("quendaro-files", 0) == 0) {
    who = "quendaro-files";
  } else if (!holder.program.empty()) {
    who = "the program " + holder.program;
  } else {
    return "the calendar (or another quendaro-files)";
  }
  return who + " (process " + std::to_string(holder.pid) + ")";
}

std::string SetAsideName(const JournalNames& names) { return names.journal + ".SET-ASIDE"; }

SaveState SaveUnderWay(platform::FileServices& disk, const JournalNames& names) {
  FileHandle probe = kNoFile;
  const DosError error = disk.Open(names.journal, platform::Access::kReadOnly,
                                   platform::Sharing::kCompatibility, &probe);
  if (error.code == platform::dos::kFileNotFound || error.code == platform::dos::kPathNotFound) {
    return SaveState::kNone;
  }
  if (error.extended == platform::dos::kNotRegularFile) return SaveState::kNotAFile;
  if (probe != kNoFile) disk.Close(probe);
  if (!error.ok()) return SaveState::kLeft;  // a link, or unreadable: no save of ours
  return disk.WriterOf(names.journal).held ? SaveState::kLive : SaveState::kLeft;
}

bool WaitForSave(platform::FileServices& disk, const JournalNames& names,
                 std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  while (SaveUnderWay(disk, names) == SaveState::kLive) {
    if (Clock::now() >= deadline) return false;
    Pause();
  }
  return true;
}

JournalNames FileSetNames(platform::FileServices& files, const std::string& directory) {
  auto name = [&](const char* file_name) {
    const std::string file = file_name;
    return files.FullPath(directory.empty() ? file : directory + "/" + file);
  };
  return {name(kJournalFileName), {name(kDataFileName), name(kMemoFileName), name(kKeyFileName)}};
}

Recovery RecoverFileSet(platform::FileServices& disk, quendaro::FatalStop& fatal,
                        const JournalNames& names, std::chrono::milliseconds wait) {
  // The set's writer lock, held while a journal no program writes is looked
  // at and undone: no save can begin meanwhile (every writer takes it
  // before its first change).
  FileHandle writer = kNoFile;
  const auto deadline = Clock::now() + wait;
  for (;;) {
    const SaveState state = SaveUnderWay(disk, names);
    if (state == SaveState::kNone) return Recovery::kNone;
    if (state == SaveState::kNotAFile) NotAFile(fatal, names);
    if (state == SaveState::kLive) {
      // Another program writes its change now: wait for it to end; it is no
      // journal to undo.
      if (Clock::now() >= deadline) SaveGoesOn(fatal, names, disk.WriterOf(names.journal), wait);
      Pause();
      continue;
    }
    const DosError locked = disk.Open(names.files[0], platform::Access::kReadWrite,
                                      platform::Sharing::kDenyWrite, &writer);
    if (locked.ok()) break;
    writer = kNoFile;
    if (locked.extended != platform::dos::kExtendedSharingViolation) break;
    // A writer holds the set, and a journal it does not hold is there. Not
    // committed, it has nothing in place after it (one a writer is making
    // this moment, or one emptied for good): no reader need wait for it.
    if (!Committed(disk, names)) return Recovery::kNone;
    // Committed: one the writer could not undo; it ends the writer, and the
    // next start undoes it. Waited for like a save.
    if (Clock::now() >= deadline) {
      // Still there: the writer holds the set and not the journal (a save
      // it could not undo); only it, or a start after it, can.
      const platform::WriteHolder holder = disk.WriterOf(names.files[0]);
      if (holder.held) SaveGoesOn(fatal, names, holder, wait);
      break;
    }
    Pause();
  }
  struct WriterRelease {
    platform::FileServices& disk;
    FileHandle& handle;
    ~WriterRelease() {
      if (handle != kNoFile) disk.Close(handle);
    }
  } release{disk, writer};

  if (!disk.Exists(names.journal)) return Recovery::kNone;
  FileHandle journal = kNoFile;
  DosError error = disk.Open(names.journal, platform::Access::kReadWrite,
                             platform::Sharing::kDenyWrite, &journal);
  if (error.code == platform::dos::kFileNotFound) return Recovery::kNone;
  if (error.extended == platform::dos::kSymbolicLink) {
    // No journal of ours: journals are made as regular files of their own.
    // A link under the name is taken away, never followed.
    (void)disk.Delete(names.journal);
    return Recovery::kNone;
  }
  if (error.extended == platform::dos::kNotRegularFile) NotAFile(fatal, names);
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
    // Never committed. Deleted only under the writer lock: without it, it
    // may be the journal a writer has just made.
    if (writer != kNoFile || !disk.Exists(names.files[0])) (void)disk.Delete(names.journal);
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
    for (int n = 0; n < kJournalFiles; ++n) {
      if (files[n] != kNoFile && !(n == 0 && files[n] == writer)) disk.Close(files[n]);
      files[n] = kNoFile;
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
    if (n == 0 && writer != kNoFile) {
      files[n] = writer;
      continue;
    }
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
  // Nothing of a journal that does not fit these files is put back.
  const std::string misfit = JournalMisfit(disk, journal, files, names);
  if (!misfit.empty()) {
    close_all();
    const DosError moved = disk.Rename(names.journal, SetAsideName(names));
    std::string reason = misfit + ". ";
    reason += moved.ok() ? "It is kept as " + SetAsideName(names) +
                               ", and nothing was written into the set: start again."
                         : "It could not be moved aside, and nothing was written into the set.";
    Halt(fatal, {names.journal, quendaro::error::kInvalidDataFile, 0, 0, reason});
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
