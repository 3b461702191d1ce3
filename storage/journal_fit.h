#pragma once
// Whether a journal found beside the set was written for these files and
// describes a change they can take (storage/journal_format.h): checked before
// one byte of it is put back.

#include <string>

#include "platform/files/file_services.h"
#include "storage/journal_records.h"
#include "storage/journal_recovery.h"

namespace storage {

// The largest file of each number (data, memo, key) the formats allow, with
// a page to spare: no journal names a length or offset past it.
std::uint64_t MostJournalledLength(int file);

// Empty when the journal fits `files` (the set's files by number, kNoFile
// for one not there): every old length within the format's bound and the
// file's present size (so every old byte lands inside the file, none past
// its end), every new length and page within the bound, and every witness
// found (the page as the journal saw it before the change, on the disk or
// among the journal's own old bytes). Else what does not fit, in a sentence
// that names the file. Reads the journal twice at most, one record at a time.
std::string JournalMisfit(platform::FileServices& disk, platform::FileHandle journal,
                          const JournalFiles& files, const JournalNames& names);

}  // namespace storage
