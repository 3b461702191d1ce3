#pragma once
// A start that finds the journal of a change cut off (storage/journal.h)
// puts the set back as it was before that change, before anything of the set
// is read.

#include <array>
#include <chrono>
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
  kNone,        // no journal (or a live save's, waited for until it ended)
  kRolledBack,  // a committed journal: the change it covers was undone
  kWhole,       // the change had reached the disk whole: the journal deleted
  kDiscarded,   // a journal that was never committed, deleted
};

// How long a start waits for another program's save to end.
inline constexpr std::chrono::milliseconds kSaveWait{10000};

// Where the journal's name stands, as any program can see it without
// writing anything or taking any lock (SaveUnderWay).
enum class SaveState {
  kNone,      // no journal
  kLive,      // a program is writing a change under it now
  kLeft,      // a journal that no program is writing (cut off, or being made)
  kNotAFile,  // a directory, FIFO, device or socket holds the journal's name
};
SaveState SaveUnderWay(platform::FileServices& disk, const JournalNames& names);

// Waits (up to `wait`) until no save is under way: true then, false when one
// still was at the end. For a reading beside a writer: a reading that began
// after this and finds no save under way (and the data file's change stamp
// unchanged) at its end saw no change half done, since a change writes in
// place only while its journal is held.
bool WaitForSave(platform::FileServices& disk, const JournalNames& names,
                 std::chrono::milliseconds wait = kSaveWait);

// Undoes the change a journal left behind, before anything of the set is
// read. Used by every program at the start, reader or writer.
//
// A journal is live while the program that writes its change holds it (the
// writer keeps it open with deny-write sharing from its creation to its
// deletion): then this waits for the save to end (up to `wait`), and is left
// alone: it is never taken for one cut off. A journal that no program holds
// is rolled back only under the set's writer lock (the data file opened for
// writing with deny-write sharing), so that no save can begin meanwhile.
//
// A journal that does not fit the files beside it (JournalMisfit,
// storage/journal_fit.h: written for another set, or naming lengths and
// offsets these files cannot have) is renamed QUENDARO.JNL.SET-ASIDE and
// nothing is written into the set; the program ends through `fatal` with a
// report that says why, and the next start opens the set as it is.
//
// When the journal is committed but the files cannot be written here (they
// are read-only, or another program holds them and goes on holding them past
// `wait`), nothing is changed and the program ends through `fatal`, naming the
// journal, with DOS error 5 (extended 32 when another program holds them):
// the set needs a copy that can write it to open it first. A directory or
// other non-file under the journal's name ends the program too, before
// anything is read: no save could be made. A failed read, write or commit on
// the way ends the program; the journal is then kept for the next start.
Recovery RecoverFileSet(platform::FileServices& disk, quendaro::FatalStop& fatal,
                        const JournalNames& names, std::chrono::milliseconds wait = kSaveWait);

// Who writes the set or its journal, for a sentence: "the calendar (process
// 123)", "quendaro-files (process 124)", or, when the system does not tell,
// "the calendar (or another quendaro-files)".
std::string HolderName(const platform::WriteHolder& holder);

// The name a journal that does not fit its set is set aside under.
std::string SetAsideName(const JournalNames& names);

}  // namespace storage
