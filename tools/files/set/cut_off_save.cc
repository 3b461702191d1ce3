#include "tools/files/set/cut_off_save.h"

#include "platform/files/dos_errors.h"
#include "shell/error_codes.h"
#include "shell/fatal.h"
#include "shell/halt_report.h"
#include "storage/journal.h"
#include "storage/writer_lock.h"

namespace tools {

CutOffSave UndoCutOffSave(platform::FileServices& files, const std::string& directory) {
  quendaro::ThrowingFatalStop fatal;
  const storage::JournalNames names = storage::FileSetNames(files, directory);
  try {
    storage::RecoverFileSet(files, fatal, names);
  } catch (const quendaro::FatalStopped& stopped) {
    const quendaro::FatalError& e = stopped.error;
    if (e.context == names.journal && e.extended == platform::dos::kExtendedSharingViolation) {
      // Busy, not broken: a save of another program that has not ended, or
      // the journal of one that program must undo itself.
      const platform::WriteHolder journal = files.WriterOf(names.journal);
      const platform::WriteHolder holder =
          journal.held ? journal : storage::SetWriterOf(files, directory);
      return {storage::HolderName(holder) + " is saving into this set and has not ended after " +
                  std::to_string(storage::kSaveWait.count() / 1000) +
                  " seconds; nothing was read or changed: run again when it has",
              true};
    }
    std::string why = e.context + ": ";
    why += e.extended == platform::dos::kNotRegularFile
               ? "the journal's name is taken by something that is no regular file"
               : "a save of the calendar was cut off and cannot be undone here";
    why += " (ERROR CODE:" + std::to_string(e.code) + " " +
           std::string(quendaro::ErrorText(e.code)) + ")";
    const std::string_view plain = quendaro::PlainReason(e);
    if (!plain.empty()) why += ". " + std::string(plain);
    return {why + "; nothing changed", false};
  }
  return {};
}

}  // namespace tools
