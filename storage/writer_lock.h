#pragma once
// The writer lock of a file set, for the programs that write a set from
// outside the calendar (import, sync, repair).
//
// The set has one writer at a time. Its lock is the data file held open for
// writing with deny-write sharing, as the calendar holds it for as long as
// it runs; the journal is held the same way while a change is written
// (storage/journal_recovery.h). A program that writes days planned from what
// it read takes the lock before it reads them (TakeWriterLock, then read
// through the file it returns or any reader), and keeps it until its last
// save is on the disk: a save of the calendar can then never fall between
// its reading and its writing and be lost.
//
// Readers take no lock. What they may check, without writing or waiting:
//   SetWriterOf(files, directory)   who holds the set for writing, if anyone
//   SaveUnderWay(files, names)      whether a change is being written now
//   WaitForSave(files, names, wait) waits (bounded) until none is
// and RecoverFileSet, which every program calls before it reads a set,
// waits for a save under way instead of taking its journal for one cut off.

#include <string>

#include "platform/files/file_services.h"
#include "storage/appointment_file.h"

namespace storage {

// Who holds the set in `directory` (the current directory when empty) open
// for writing; held false when no program does (or there is no set).
platform::WriteHolder SetWriterOf(platform::FileServices& files, const std::string& directory);

// The refusal of a program that cannot have the set for writing:
// "the calendar (process 123) has this set open for writing; close it and
// run again", or, when the system does not tell who, "the calendar (or
// another quendaro-files) has this set open for writing; ...".
std::string HeldSetRefusal(const platform::WriteHolder& holder);

enum class WriterLockOutcome {
  kTaken,   // the set is open for writing in `file`: read, plan and save
  kHeld,    // another program holds it: `holder` and `why` say who
  kNoSet,   // no file set there (code 2): `file` is closed; Create takes the lock
  kFailed,  // it cannot be written here, or opening left a code: `why`
};

struct WriterLock {
  WriterLockOutcome outcome = WriterLockOutcome::kFailed;
  platform::WriteHolder holder;
  std::string why;  // empty when taken
};

// Opens `file` (an appointment file of the set in `directory`, not open) for
// writing before anything of the set is read: a journal left by a cut-off
// save is undone first (a save under way is waited for), a key that must be
// rebuilt is rebuilt. On anything but kTaken the file is left closed. Fatal
// conditions of the open go to the file's FatalStop, as for Open.
WriterLock TakeWriterLock(AppointmentFile& file, platform::FileServices& files,
                          const std::string& directory);

}  // namespace storage
