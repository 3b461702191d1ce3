#pragma once
// Reading and writing the records of the journal (layout in
// storage/journal_format.h), and putting a journal's old bytes back: what
// the writer of a change (storage/journal.h) and the start that finds a
// journal (storage/journal_recovery.h) share.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_services.h"
#include "storage/journal_format.h"

namespace storage {

// CRC-32 (ISO-HDLC, the polynomial of zip and PNG); `crc` continues an earlier sum.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0);

// A salt for a new journal, unlike those before it.
std::uint64_t NextSalt();

// The header of a journal with `salt`.
std::array<std::uint8_t, kJournalHeaderSize> JournalHeader(std::uint64_t salt);

// Appends a record of `kind` for file number `file` to `out`, with `length`
// bytes that follow it.
void AddRecord(std::vector<std::uint8_t>& out, std::uint64_t salt, std::uint8_t kind, int file,
               std::uint64_t offset, const std::uint8_t* bytes, std::size_t length);

struct JournalRecord {
  std::uint8_t kind = 0;
  int file = 0;
  std::uint64_t offset = 0;
  std::size_t length = 0;
  std::array<std::uint8_t, kJournalPageSize> bytes{};
};

// Reads a journal from its start: the header, then the records up to the
// first that did not reach the disk whole. Memory: one record.
class JournalReader {
 public:
  JournalReader(platform::FileServices& disk, platform::FileHandle journal)
      : disk_(disk), journal_(journal) {}

  // False when the header fails its check or the read fails (then `error`).
  bool ReadHeader(platform::DosError* error);
  // The next record; false at the end of what was committed (or on a failed
  // read: then `error`).
  bool Next(JournalRecord* record, platform::DosError* error);

 private:
  platform::FileServices& disk_;
  platform::FileHandle journal_;
  std::uint64_t salt_ = 0;
  std::uint64_t at_ = 0;
  std::array<std::optional<std::uint64_t>, kJournalFiles> lengths_;
};

// The set's files by their number in the journal (kNoFile: not there).
using JournalFiles = std::array<platform::FileHandle, kJournalFiles>;

// Writes the journal's old bytes back into `files` (the records of a file not
// there are passed over), cuts each to its old length and commits them. On
// failure returns the error and the file it was met on (-1: the journal).
platform::DosError RollBack(platform::FileServices& disk, platform::FileHandle journal,
                            const JournalFiles& files, int* failed);

// Whether the change that the journal describes is on the disk whole: its end
// record was committed, and every page and length it names is found in
// `files` as the change left it. Reads the journal again, one record at a
// time.
bool ChangeIsWhole(platform::FileServices& disk, platform::FileHandle journal,
                   const JournalFiles& files);

// The journal no longer undoes anything once the files are committed: it is
// deleted, and closed. Should the deletion not reach the disk, the journal is
// found again at the next start with the files as they are now: a change
// that reached them whole is recognised and the journal deleted; the old
// bytes of one undone are put back again, which changes nothing. A directory
// that keeps the file (made read-only since the journal was written) gets it
// emptied and committed instead: then it undoes nothing.
void Discard(platform::FileServices& disk, platform::FileHandle journal, const std::string& name);

}  // namespace storage
