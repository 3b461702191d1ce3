#pragma once
// Whether a reading of a whole set, done without a lock (check, export),
// met a save of another program. The reading begins when no save is under
// way (one that is, is waited for, some seconds); at its end a save under
// way now, or a data file header (its change stamp) or a file length other
// than at the beginning, tells that one came between, and what was read may
// hold half of it.

#include <array>
#include <cstdint>
#include <string>

#include "platform/files/file_services.h"
#include "storage/data_format.h"
#include "storage/journal_recovery.h"

namespace tools {

// Waits (some seconds) for a save under way in the set of `names` to end:
// empty then; else a sentence naming who is saving.
std::string AwaitSave(platform::FileServices& files, const storage::JournalNames& names);

class ReadingWitness {
 public:
  ReadingWitness(platform::FileServices& files, const std::string& directory);
  // Waits for a save under way to end; false, with `why` naming who saves,
  // when it has not ended within the wait.
  bool Begin(std::string* why);
  // Whether a save came between Begin and now (or is under way now).
  bool SaveCameBetween();

 private:
  struct Look {
    std::array<std::uint8_t, storage::kDataHeaderSize> header{};
    std::array<std::uint64_t, 3> sizes{};
    bool operator==(const Look&) const = default;
  };
  Look LookNow();

  platform::FileServices& files_;
  storage::JournalNames names_;
  Look begun_;
};

}  // namespace tools
