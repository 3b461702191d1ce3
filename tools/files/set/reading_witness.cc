#include "tools/files/set/reading_witness.h"

namespace tools {

ReadingWitness::ReadingWitness(platform::FileServices& files, const std::string& directory)
    : files_(files), names_(storage::FileSetNames(files, directory)) {}

std::string AwaitSave(platform::FileServices& files, const storage::JournalNames& names) {
  if (storage::WaitForSave(files, names)) return "";
  return storage::HolderName(files.WriterOf(names.journal)) +
         " is saving into this set and has not ended after " +
         std::to_string(storage::kSaveWait.count() / 1000) + " seconds; run again when it has";
}

bool ReadingWitness::Begin(std::string* why) {
  *why = AwaitSave(files_, names_);
  if (!why->empty()) return false;
  begun_ = LookNow();
  return true;
}

bool ReadingWitness::SaveCameBetween() {
  return storage::SaveUnderWay(files_, names_) == storage::SaveState::kLive ||
         !(LookNow() == begun_);
}

ReadingWitness::Look ReadingWitness::LookNow() {
  Look look;
  for (std::size_t i = 0; i < names_.files.size(); ++i) {
    platform::FileHandle handle = platform::kNoFile;
    if (!files_
             .Open(names_.files[i], platform::Access::kReadOnly,
                   platform::Sharing::kCompatibility, &handle)
             .ok()) {
      continue;
    }
    (void)files_.Size(handle, &look.sizes[i]);
    // The data file's header, with the change stamp every save writes last.
    if (i == 0) (void)files_.ReadAt(handle, 0, look.header.data(), look.header.size());
    files_.Close(handle);
  }
  return look;
}

}  // namespace tools
