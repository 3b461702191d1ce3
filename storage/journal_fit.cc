#include "storage/journal_fit.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "storage/byte_coding.h"
#include "storage/data_format.h"
#include "storage/key_format.h"
#include "storage/memo_format.h"

namespace storage {

using platform::DosError;
using platform::FileHandle;
using platform::kNoFile;

namespace {

struct Witness {
  int file = 0;
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  std::uint32_t crc = 0;
};

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool PageHolds(platform::FileServices& disk, FileHandle file, const Witness& witness) {
  std::uint8_t page[kJournalPageSize];
  if (witness.length > sizeof page) return false;
  const platform::IoResult read = disk.ReadAt(file, witness.offset, page, witness.length);
  return read.ok() && read.bytes == witness.length && Crc32(page, witness.length) == witness.crc;
}

}  // namespace

std::uint64_t MostJournalledLength(int file) {
  switch (file) {
    case 0:
      return kDataOffset + std::uint64_t{kSlotLength} * kMostSlots + kJournalPageSize;
    case 1:
      return kMemoHeaderSize + kMemoBlockSize * kMostMemoBlocks + kJournalPageSize;
    default:
      return kKeyBlockSize * (std::uint64_t{kMostKeyBlocks} + 1) + kJournalPageSize;
  }
}

std::string JournalMisfit(platform::FileServices& disk, FileHandle journal,
                          const JournalFiles& files, const JournalNames& names) {
  const std::string journal_name = BaseName(names.journal);
  auto name = [&](int n) { return BaseName(names.files[n]); };
  std::array<std::optional<std::uint64_t>, kJournalFiles> sizes;
  for (int n = 0; n < kJournalFiles; ++n) {
    std::uint64_t size = 0;
    if (files[n] != kNoFile && disk.Size(files[n], &size).ok()) sizes[n] = size;
  }
  JournalReader reader(disk, journal);
  DosError error;
  if (!reader.ReadHeader(&error)) return "";  // never committed: nothing to apply
  // Witnesses the disk does not show: a later round may have written them,
  // then the journal holds their old bytes. At most three a file are written.
  std::vector<Witness> unseen;
  JournalRecord record;
  while (reader.Next(&record, &error)) {
    const int n = record.file;
    const std::uint64_t most = MostJournalledLength(n);
    switch (record.kind) {
      case kJournalLength:
        if (record.offset > most) {
          return journal_name + " says " + name(n) + " held " + std::to_string(record.offset) +
                 " bytes before its change, more than such a file can hold (" +
                 std::to_string(most) + ")";
        }
        if (sizes[n] && record.offset > *sizes[n]) {
          return journal_name + " says " + name(n) + " held " + std::to_string(record.offset) +
                 " bytes before its change, but it holds " + std::to_string(*sizes[n]) +
                 ": the journal was not written for these files";
        }
        break;
      case kJournalNewLength:
      case kJournalNewBytes:
        if (record.offset > most) {
          return journal_name + " names offset " + std::to_string(record.offset) + " in " +
                 name(n) + ", past the most such a file can hold (" + std::to_string(most) + ")";
        }
        break;
      case kJournalWitness: {
        const Witness witness{n, record.offset, GetU32(record.bytes.data()),
                              GetU32(record.bytes.data() + 4)};
        if (files[n] != kNoFile && !PageHolds(disk, files[n], witness)) {
          if (unseen.size() >= kJournalWitnessesPerFile * kJournalFiles) {
            return journal_name + " holds more witnesses than a journal writes";
          }
          unseen.push_back(witness);
        }
        break;
      }
      default:
        break;
    }
  }
  if (!error.ok() || unseen.empty()) return "";
  JournalReader again(disk, journal);
  if (!again.ReadHeader(&error)) return "";
  while (again.Next(&record, &error)) {
    if (record.kind != kJournalBytes) continue;
    for (auto it = unseen.begin(); it != unseen.end(); ++it) {
      if (it->file == record.file && it->offset == record.offset && it->length == record.length &&
          Crc32(record.bytes.data(), record.length) == it->crc) {
        unseen.erase(it);
        break;
      }
    }
  }
  if (unseen.empty() || !error.ok()) return "";
  return journal_name + " was not written for these files: the page at offset " +
         std::to_string(unseen.front().offset) + " of " + name(unseen.front().file) +
         " is not as the journal found it before its change";
}

}  // namespace storage
