#include "storage/journal_records.h"

#include <array>
#include <random>

#include "storage/byte_coding.h"

namespace storage {

using platform::DosError;
using platform::FileHandle;
using platform::kNoFile;

namespace {

// The salt goes into the sum without being stored in the record, so leftover bytes of a journal
// with another salt do not pass as records of this one. The sum stops before the check field, so
// kind, file, length and offset must be filled in first.
std::uint32_t RecordCheck(std::uint64_t salt, const std::uint8_t* record, const std::uint8_t* bytes,
                          std::size_t length) {
  std::uint8_t salted[8];
  PutU64(salted, salt);
  std::uint32_t crc = Crc32(salted, sizeof salted);
  crc = Crc32(record, journal_record::kCheck, crc);
  return Crc32(bytes, length, crc);
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc) {
  // Eight bytes a step (eight tables, each the one before advanced by a byte):
  // every page the journal holds is summed when a change is written, so this
  // runs over each byte an import stores.
  using Tables = std::array<std::array<std::uint32_t, 256>, 8>;
  static const Tables kTables = [] {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
      t[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
      for (std::uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
    return t;
  }();
  crc = ~crc;
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t low = crc ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                     std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
    crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
          kTables[4][low >> 24] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^
          kTables[0][p[7]];
  }
  for (; n != 0; --n, ++p) crc = kTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::array<std::uint8_t, kJournalHeaderSize> JournalHeader(std::uint64_t salt) {
  std::array<std::uint8_t, kJournalHeaderSize> h{};
  PutU32(h.data() + journal_header::kSignature, kJournalSignature);
  PutU16(h.data() + journal_header::kVersion, kJournalVersion);
  PutU16(h.data() + journal_header::kPageSize, static_cast<std::uint16_t>(kJournalPageSize));
  PutU64(h.data() + journal_header::kSalt, salt);
  PutU32(h.data() + journal_header::kCheck, Crc32(h.data(), journal_header::kCheck));
  return h;
}

// `length` is stored in 16 bits, and the reader refuses old bytes longer than a page. A full page
// adds 20 + 512 = 532 bytes to `out`.
void AddRecord(std::vector<std::uint8_t>& out, std::uint64_t salt, std::uint8_t kind, int file,
               std::uint64_t offset, const std::uint8_t* bytes, std::size_t length) {
  std::uint8_t r[kJournalRecordHeaderSize] = {};
  r[journal_record::kKind] = kind;
  r[journal_record::kFile] = static_cast<std::uint8_t>(file);
  PutU16(r + journal_record::kLength, static_cast<std::uint16_t>(length));
  PutU64(r + journal_record::kOffset, offset);
  PutU32(r + journal_record::kCheck, RecordCheck(salt, r, bytes, length));
  out.insert(out.end(), r, r + sizeof r);
  out.insert(out.end(), bytes, bytes + length);
}

std::uint64_t NextSalt() {
  static std::uint64_t salt = [] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  }();
  // With this odd increment and a multiplier that is 1 modulo 4, the sequence runs through all
  // 64-bit values before one repeats within a run.
  salt = salt * 6364136223846793005ULL + 1442695040888963407ULL;
  return salt;
}

bool JournalReader::ReadHeader(DosError* error) {
  std::uint8_t h[kJournalHeaderSize];
  const platform::IoResult read = disk_.ReadAt(journal_, 0, h, sizeof h);
  *error = read.error;
  if (!read.ok() || read.bytes < sizeof h) return false;
  if (GetU32(h + journal_header::kSignature) != kJournalSignature ||
      GetU16(h + journal_header::kVersion) < kJournalFirstVersion ||
      GetU16(h + journal_header::kVersion) > kJournalVersion ||
      GetU16(h + journal_header::kPageSize) != kJournalPageSize ||
      GetU32(h + journal_header::kCheck) != Crc32(h, journal_header::kCheck)) {
    return false;
  }
  salt_ = GetU64(h + journal_header::kSalt);
  at_ = kJournalHeaderSize;
  return true;
}

bool JournalReader::Next(JournalRecord* record, DosError* error) {
  std::uint8_t r[kJournalRecordHeaderSize];
  platform::IoResult read = disk_.ReadAt(journal_, at_, r, sizeof r);
  *error = read.error;
  if (!read.ok() || read.bytes < sizeof r) return false;
  record->kind = r[journal_record::kKind];
  record->file = r[journal_record::kFile];
  record->length = GetU16(r + journal_record::kLength);
  record->offset = GetU64(r + journal_record::kOffset);
  bool length_fits = false;
  switch (record->kind) {
    case kJournalLength:
    case kJournalNewLength:
    case kJournalEnd:
      length_fits = record->length == 0;
      break;
    case kJournalBytes:
      length_fits = record->length >= 1 && record->length <= kJournalPageSize;
      break;
    case kJournalNewBytes:
    case kJournalWitness:
      length_fits = record->length == kJournalNewBytesSize;
      break;
    default:
      break;
  }
  if (!length_fits || record->file >= kJournalFiles) return false;
  if (record->length != 0) {
    read = disk_.ReadAt(journal_, at_ + sizeof r, record->bytes.data(), record->length);
    *error = read.error;
    if (!read.ok() || read.bytes < record->length) return false;
  }
  if (GetU32(r + journal_record::kCheck) !=
      RecordCheck(salt_, r, record->bytes.data(), record->length)) {
    return false;
  }
  // Old bytes of a file whose old length came before them, inside it.
  if (record->kind == kJournalLength) {
    lengths_[record->file] = record->offset;
  } else if (record->kind == kJournalBytes &&
             (!lengths_[record->file] || record->offset > *lengths_[record->file] ||
              record->length > *lengths_[record->file] - record->offset)) {
    return false;
  }
  at_ += sizeof r + record->length;
  return true;
}

DosError RollBack(platform::FileServices& disk, FileHandle journal, const JournalFiles& files,
                  int* failed) {
  *failed = -1;
  JournalReader reader(disk, journal);
  DosError error;
  // A failed check without a read error counts as success: there is nothing to undo.
  if (!reader.ReadHeader(&error)) return error.ok() ? DosError{} : error;
  std::array<std::optional<std::uint64_t>, kJournalFiles> lengths;
  JournalRecord record;
  while (reader.Next(&record, &error)) {
    const FileHandle file = files[record.file];
    if (record.kind == kJournalLength) {
      lengths[record.file] = record.offset;
      continue;
    }
    if (record.kind != kJournalBytes || file == kNoFile) continue;
    const platform::IoResult wrote =
        disk.WriteAt(file, record.offset, record.bytes.data(), record.length);
    if (!wrote.ok()) {
      *failed = record.file;
      return wrote.error;
    }
  }
  // A read that failed midway leaves old bytes not yet put back, so no file is cut or committed
  // and the caller learns that the undoing is unfinished.
  if (!error.ok()) return error;
  for (int n = 0; n < kJournalFiles; ++n) {
    if (files[n] == kNoFile || !lengths[n]) continue;
    *failed = n;
    std::uint64_t size = 0;
    error = disk.Size(files[n], &size);
    // Only growth is cut: a file now 1536 bytes long with an old length of 1000 is truncated, one
    // already at 1000 is just committed.
    if (error.ok() && size > *lengths[n]) error = disk.Truncate(files[n], *lengths[n]);
    if (error.ok()) error = disk.Commit(files[n]);
    if (!error.ok()) return error;
  }
  *failed = -1;
  return {};
}

bool ChangeIsWhole(platform::FileServices& disk, FileHandle journal, const JournalFiles& files) {
  JournalReader reader(disk, journal);
  DosError error;
  if (!reader.ReadHeader(&error)) return false;
  JournalRecord record;
  bool ended = false;
  while (reader.Next(&record, &error)) {
    const FileHandle file = files[record.file];
    if (record.kind == kJournalEnd) ended = true;
    if (record.kind != kJournalNewBytes && record.kind != kJournalNewLength) continue;
    if (file == kNoFile) return false;
    if (record.kind == kJournalNewLength) {
      std::uint64_t size = 0;
      if (!disk.Size(file, &size).ok() || size != record.offset) return false;
      continue;
    }
    const std::uint32_t length = GetU32(record.bytes.data());
    std::uint8_t page[kJournalPageSize];
    // This length comes from the record's payload, not from its header, so Next has not bounded
    // it.
    if (length > sizeof page) return false;
    const platform::IoResult read = disk.ReadAt(file, record.offset, page, length);
    if (!read.ok() || read.bytes != length ||
        Crc32(page, length) != GetU32(record.bytes.data() + 4)) {
      return false;
    }
  }
  // A journal without the end record may hold nothing that contradicts the files, so finding no
  // mismatch is not enough.
  return ended && error.ok();
}

void Discard(platform::FileServices& disk, FileHandle journal, const std::string& name) {
  // The handle stays open until the end because emptying the file needs it when the deletion
  // fails. An emptied journal is shorter than a header, so ReadHeader refuses it.
  if (!disk.Delete(name).ok() && disk.Truncate(journal, 0).ok()) (void)disk.Commit(journal);
  disk.Close(journal);
}

}  // namespace storage
