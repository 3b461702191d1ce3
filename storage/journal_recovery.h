#pragma once
// A start that finds the journal of a change cut off (storage/journal.h)
// puts the set back as it was before that change, before anything of the set
// is read.

#include <array>
#include <string>

#include "platform/files/file_services.h"
#include "shell/fatal.h"
#include "storage/journal_format.h"

namespace storage {

// The full names of the journal and of the files it covers, by their number
// in its records: the data, memo and key file.
struct JournalNames {
  std::string journal;
  std::array<std::string, kJournalFiles> files;
};

// The names of the set in `directory` (the current directory when empty).
JournalNames FileSetNames(platform::FileServices& files, const std::string& directory);

// What a start found in the journal's place.
enum class Recovery {
  kNone,        // no journal
  kRolledBack,  // a committed journal: the change it covers was undone
  kWhole,       // the change had reached the disk whole: the journal deleted
  kDiscarded,   // a journal that was never committed, deleted
};

// Undoes the change a journal left behind. When the journal is committed but
// the files cannot be written here (another copy of the program holds them,
// or they are read-only), nothing is changed and the program ends through
// `fatal`, naming the journal, with DOS error 5 (extended 32 when another
// program holds them): the set needs a copy that can write it to open it
// first. A failed read, write or commit on the way ends the program too; the
// journal is then kept for the next start.
Recovery RecoverFileSet(platform::FileServices& disk, quendaro::FatalStop& fatal,
                        const JournalNames& names);

}  // namespace storage
