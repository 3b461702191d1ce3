#include "storage/journal.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>

#include "platform/dos_errors.h"
#include "shell/error_codes.h"
#include "storage/byte_coding.h"
#include "storage/file_stop.h"

namespace storage {

using platform::DosError;
using platform::FileHandle;
using platform::kNoFile;

namespace {

// Pages written in place with one call, at most.
constexpr std::size_t kPagesPerWrite = 64;

std::uint64_t GetU64(const std::uint8_t* p) {
  return std::uint64_t{GetU32(p)} | (std::uint64_t{GetU32(p + 4)} << 32);
}
void PutU64(std::uint8_t* p, std::uint64_t v) {
  PutU32(p, static_cast<std::uint32_t>(v));
  PutU32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// CRC-32 (ISO-HDLC, the polynomial of zip and PNG); `crc` continues an earlier sum.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
  static const auto kTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
      table[i] = c;
    }
    return table;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t RecordCheck(std::uint64_t salt, const std::uint8_t* record, const std::uint8_t* bytes,
                          std::size_t length) {
  std::uint8_t salted[8];
  PutU64(salted, salt);
  std::uint32_t crc = Crc32(salted, sizeof salted);
  crc = Crc32(record, journal_record::kCheck, crc);
  return Crc32(bytes, length, crc);
}

std::array<std::uint8_t, kJournalHeaderSize> Header(std::uint64_t salt) {
  std::array<std::uint8_t, kJournalHeaderSize> h{};
  PutU32(h.data() + journal_header::kSignature, kJournalSignature);
  PutU16(h.data() + journal_header::kVersion, kJournalVersion);
  PutU16(h.data() + journal_header::kPageSize, static_cast<std::uint16_t>(kJournalPageSize));
  PutU64(h.data() + journal_header::kSalt, salt);
  PutU32(h.data() + journal_header::kCheck, Crc32(h.data(), journal_header::kCheck));
  return h;
}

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
  salt = salt * 6364136223846793005ULL + 1442695040888963407ULL;
  return salt;
}

struct Record {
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
  JournalReader(platform::FileServices& disk, FileHandle journal)
      : disk_(disk), journal_(journal) {}

  // False when the header fails its check or the read fails (then `error`).
  bool ReadHeader(DosError* error) {
    std::uint8_t h[kJournalHeaderSize];
    const platform::IoResult read = disk_.ReadAt(journal_, 0, h, sizeof h);
    *error = read.error;
    if (!read.ok() || read.bytes < sizeof h) return false;
    if (GetU32(h + journal_header::kSignature) != kJournalSignature ||
        GetU16(h + journal_header::kVersion) != kJournalVersion ||
        GetU16(h + journal_header::kPageSize) != kJournalPageSize ||
        GetU32(h + journal_header::kCheck) != Crc32(h, journal_header::kCheck)) {
      return false;
    }
    salt_ = GetU64(h + journal_header::kSalt);
    at_ = kJournalHeaderSize;
    return true;
  }

  // The next record; false at the end of what was committed (or on a failed
  // read: then `error`).
  bool Next(Record* record, DosError* error) {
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
               (!lengths_[record->file] ||
                record->offset + record->length > *lengths_[record->file])) {
      return false;
    }
    at_ += sizeof r + record->length;
    return true;
  }

 private:
  platform::FileServices& disk_;
  FileHandle journal_;
  std::uint64_t salt_ = 0;
  std::uint64_t at_ = 0;
  std::array<std::optional<std::uint64_t>, kJournalFiles> lengths_;
};

// Writes the journal's old bytes back into `files` (by number; kNoFile for a
// file not there, whose records are passed over), cuts each to its old length
// and commits them. On failure returns the error and the file it was met on
// (-1: the journal).
DosError RollBack(platform::FileServices& disk, FileHandle journal,
                  const std::array<FileHandle, kJournalFiles>& files, int* failed) {
  *failed = -1;
  JournalReader reader(disk, journal);
  DosError error;
  if (!reader.ReadHeader(&error)) return error.ok() ? DosError{} : error;
  std::array<std::optional<std::uint64_t>, kJournalFiles> lengths;
  Record record;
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
  if (!error.ok()) return error;
  for (int n = 0; n < kJournalFiles; ++n) {
    if (files[n] == kNoFile || !lengths[n]) continue;
    *failed = n;
    std::uint64_t size = 0;
    error = disk.Size(files[n], &size);
    if (error.ok() && size > *lengths[n]) error = disk.Truncate(files[n], *lengths[n]);
    if (error.ok()) error = disk.Commit(files[n]);
    if (!error.ok()) return error;
  }
  *failed = -1;
  return {};
}

// Whether the change that the journal describes is on the disk whole: its end
// record was committed, and every page and length it names is found in
// `files` as the change left it. Reads the journal again, one record at a
// time.
bool ChangeIsWhole(platform::FileServices& disk, FileHandle journal,
                   const std::array<FileHandle, kJournalFiles>& files) {
  JournalReader reader(disk, journal);
  DosError error;
  if (!reader.ReadHeader(&error)) return false;
  Record record;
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
    if (length > sizeof page) return false;
    const platform::IoResult read = disk.ReadAt(file, record.offset, page, length);
    if (!read.ok() || read.bytes != length ||
        Crc32(page, length) != GetU32(record.bytes.data() + 4)) {
      return false;
    }
  }
  return ended && error.ok();
}

// The journal no longer undoes anything once the files are committed: it is
// deleted. Should the deletion not reach the disk, the journal is found again
// at the next start with the files as they are now: a change that reached
// them whole is recognised and the journal deleted; the old bytes of one
// undone are put back again, which changes nothing.
// A directory that keeps the file (made read-only since the journal was
// written) gets it emptied and committed instead: then it undoes nothing.
void Discard(platform::FileServices& disk, FileHandle journal, const std::string& name) {
  if (!disk.Delete(name).ok() && disk.Truncate(journal, 0).ok()) (void)disk.Commit(journal);
  disk.Close(journal);
}

bool HeldByOthers(const DosError& error) { return error.code == platform::dos::kAccessDenied; }

[[noreturn]] void NeedsWriter(quendaro::FatalStop& fatal, const std::string& journal,
                              const DosError& why) {
  const int extended = why.extended == platform::dos::kSharingViolation
                           ? platform::dos::kSharingViolation
                           : platform::dos::kAccessDenied;
  Halt(fatal, {journal, quendaro::error::kAccessDenied, platform::dos::kAccessDenied, extended});
}

}  // namespace

JournalNames FileSetNames(platform::FileServices& files, const std::string& directory) {
  auto name = [&](const char* extension) {
    const std::string file = std::string("QUENDARO.") + extension;
    return files.FullPath(directory.empty() ? file : directory + "/" + file);
  };
  return {name("JNL"), {name("DAT"), name("MEM"), name("K01")}};
}

Recovery RecoverFileSet(platform::FileServices& disk, quendaro::FatalStop& fatal,
                        const JournalNames& names) {
  if (!disk.Exists(names.journal)) return Recovery::kNone;
  FileHandle journal = kNoFile;
  DosError error = disk.Open(names.journal, platform::Access::kReadWrite,
                             platform::Sharing::kDenyWrite, &journal);
  if (error.code == platform::dos::kFileNotFound) return Recovery::kNone;
  if (!error.ok()) {
    // The journal cannot be had for writing. Committed, it means that the set
    // is half changed: nothing of it may be shown, nor can it be mended here.
    if (!HeldByOthers(error)) StopOnDosError(fatal, names.journal, error);
    FileHandle reading = kNoFile;
    bool committed = true;
    if (disk.Open(names.journal, platform::Access::kReadOnly, platform::Sharing::kCompatibility,
                  &reading)
            .ok()) {
      DosError read_error;
      committed = JournalReader(disk, reading).ReadHeader(&read_error) || !read_error.ok();
      disk.Close(reading);
    }
    if (!committed) return Recovery::kNone;
    NeedsWriter(fatal, names.journal, error);
  }
  JournalReader reader(disk, journal);
  if (!reader.ReadHeader(&error)) {
    disk.Close(journal);
    if (!error.ok()) StopOnDosError(fatal, names.journal, error);
    (void)disk.Delete(names.journal);
    return Recovery::kDiscarded;
  }
  // The files it names, all open for writing before one byte is put back.
  std::array<bool, kJournalFiles> named{};
  Record record;
  while (reader.Next(&record, &error)) {
    if (record.kind != kJournalEnd) named[record.file] = true;
  }
  std::array<FileHandle, kJournalFiles> files;
  files.fill(kNoFile);
  auto close_files = [&] {
    for (FileHandle& file : files) {
      if (file != kNoFile) disk.Close(file);
      file = kNoFile;
    }
  };
  auto close_all = [&] {
    close_files();
    disk.Close(journal);
  };
  if (!error.ok()) {
    close_all();
    StopOnDosError(fatal, names.journal, error);
  }
  for (int n = 0; n < kJournalFiles; ++n) {
    if (!named[n]) continue;
    error = disk.Open(names.files[n], platform::Access::kReadWrite, platform::Sharing::kDenyWrite,
                      &files[n]);
    if (error.code == platform::dos::kFileNotFound) {
      files[n] = kNoFile;
      continue;
    }
    if (!error.ok()) {
      files[n] = kNoFile;
      close_all();
      if (HeldByOthers(error)) NeedsWriter(fatal, names.journal, error);
      StopOnDosError(fatal, names.files[n], error);
    }
  }
  if (ChangeIsWhole(disk, journal, files)) {
    close_files();
    Discard(disk, journal, names.journal);
    return Recovery::kWhole;
  }
  int failed = -1;
  error = RollBack(disk, journal, files, &failed);
  if (!error.ok()) {
    close_all();
    StopOnDosError(fatal, failed < 0 ? names.journal : names.files[failed], error);
  }
  close_files();
  Discard(disk, journal, names.journal);
  return Recovery::kRolledBack;
}

// ---- JournalledFiles --------------------------------------------------------

JournalledFiles::JournalledFiles(platform::FileServices& disk, quendaro::FatalStop& fatal,
                                 JournalNames names)
    : disk_(disk), fatal_(fatal), names_(std::move(names)) {}

JournalledFiles::~JournalledFiles() {
  if (journal_ != kNoFile) disk_.Close(journal_);
}

JournalledFiles::Covered* JournalledFiles::Find(FileHandle handle) {
  auto it = covered_.find(handle);
  return it == covered_.end() ? nullptr : &it->second;
}

void JournalledFiles::CoverIfOfTheSet(const std::string& path, FileHandle handle) {
  for (int n = 0; n < kJournalFiles; ++n) {
    if (path == names_.files[n]) covered_.insert_or_assign(handle, Covered(n, path));
  }
}

DosError JournalledFiles::Open(const std::string& path, platform::Access access,
                               platform::Sharing sharing, FileHandle* handle) {
  const DosError error = disk_.Open(path, access, sharing, handle);
  if (error.ok() && access == platform::Access::kReadWrite) CoverIfOfTheSet(path, *handle);
  return error;
}

DosError JournalledFiles::Create(const std::string& path, FileHandle* handle) {
  const DosError error = disk_.Create(path, handle);
  if (error.ok()) CoverIfOfTheSet(path, *handle);
  return error;
}

DosError JournalledFiles::Close(FileHandle handle) {
  covered_.erase(handle);
  return disk_.Close(handle);
}

JournalledFiles::Covered& JournalledFiles::Touch(FileHandle handle, Covered& file) {
  if (file.touched) return file;
  std::uint64_t size = 0;
  const DosError error = disk_.Size(handle, &size);
  if (!error.ok()) Fail(file.path, error);
  file.touched = true;
  file.old_length = size;
  file.length = size;
  return file;
}

JournalledFiles::Page& JournalledFiles::HeldPage(FileHandle handle, Covered& file,
                                                 std::uint64_t page) {
  auto it = file.held.find(page);
  if (it != file.held.end()) return it->second;
  Page& bytes = file.held[page];
  bytes.fill(0);
  held_bytes_ += kJournalPageSize;
  // What the page holds now: the file's bytes (those of an earlier round of
  // this change among them); past the file's end, zeros.
  const std::uint64_t start = page * kJournalPageSize;
  if (start < file.length) {
    const platform::IoResult read = disk_.ReadAt(handle, start, bytes.data(), bytes.size());
    if (!read.ok()) Fail(file.path, read.error);
  }
  return bytes;
}

platform::IoResult JournalledFiles::ReadAt(FileHandle handle, std::uint64_t offset, void* buffer,
                                           std::size_t size) {
  Covered* file = changing_ ? Find(handle) : nullptr;
  if (file == nullptr || !file->touched) return disk_.ReadAt(handle, offset, buffer, size);
  if (offset >= file->length) return {};
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, file->length - offset));
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::memset(out, 0, count);
  const platform::IoResult read = disk_.ReadAt(handle, offset, out, count);
  if (!read.ok()) return read;
  const std::uint64_t end = offset + count;
  for (auto it = file->held.lower_bound(offset / kJournalPageSize);
       it != file->held.end() && it->first * kJournalPageSize < end; ++it) {
    const std::uint64_t page_start = it->first * kJournalPageSize;
    const std::uint64_t from = std::max(offset, page_start);
    const std::uint64_t to = std::min(end, page_start + kJournalPageSize);
    std::memcpy(out + (from - offset), it->second.data() + (from - page_start), to - from);
  }
  return {{}, count};
}

platform::IoResult JournalledFiles::WriteAt(FileHandle handle, std::uint64_t offset,
                                            const void* data, std::size_t size) {
  Covered* file = changing_ ? Find(handle) : nullptr;
  if (file == nullptr) return disk_.WriteAt(handle, offset, data, size);
  Touch(handle, *file);
  const auto* in = static_cast<const std::uint8_t*>(data);
  const std::uint64_t end = offset + size;
  for (std::uint64_t at = offset; at < end;) {
    const std::uint64_t page = at / kJournalPageSize;
    const std::uint64_t page_start = page * kJournalPageSize;
    const std::uint64_t to = std::min(end, page_start + kJournalPageSize);
    Page& bytes = HeldPage(handle, *file, page);
    std::memcpy(bytes.data() + (at - page_start), in + (at - offset), to - at);
    at = to;
  }
  file->length = std::max(file->length, end);
  if (held_bytes_ > held_limit_) WriteOut(false);
  return {{}, size};
}

DosError JournalledFiles::Size(FileHandle handle, std::uint64_t* size) {
  Covered* file = changing_ ? Find(handle) : nullptr;
  if (file == nullptr || !file->touched) return disk_.Size(handle, size);
  *size = file->length;
  return {};
}

DosError JournalledFiles::Truncate(FileHandle handle, std::uint64_t size) {
  // The files of the set are never cut within a change.
  if (changing_ && Find(handle) != nullptr) {
    return {platform::dos::kInvalidFunction, platform::dos::kInvalidFunction};
  }
  return disk_.Truncate(handle, size);
}

DosError JournalledFiles::Commit(FileHandle handle) {
  // Within a change every file is committed at its end.
  if (changing_ && Find(handle) != nullptr) return {};
  return disk_.Commit(handle);
}

void JournalledFiles::BeginChange() {
  // A journal this copy could not undo is still on the disk: a new one must
  // not take its place. The next start undoes it.
  if (stranded_) {
    Halt(fatal_, {names_.journal, quendaro::error::kAccessDenied, platform::dos::kAccessDenied,
                  platform::dos::kAccessDenied});
  }
  ForgetChange();
  // The open undid any journal it found, and this copy holds the set: a file
  // of the journal's name now is none of ours (a link, a leftover whose
  // deletion failed). It is taken away, never written through.
  if (disk_.Exists(names_.journal)) (void)disk_.Delete(names_.journal);
  FileHandle journal = kNoFile;
  const DosError error = disk_.Create(names_.journal, &journal);
  if (error.code == platform::dos::kAccessDenied &&
      error.extended == platform::dos::kAccessDenied) {
    // The directory takes no new file (read-only, its files still writable):
    // the change goes straight to the files, in the order of its steps that
    // keeps each of them safe on its own, with their commits, as it did
    // before there was a journal.
    return;
  }
  if (!error.ok()) StopOnDosError(fatal_, names_.journal, error);
  journal_ = journal;
  journal_end_ = 0;
  changing_ = true;
  salt_ = NextSalt();
}

void JournalledFiles::AppendToJournal(const std::vector<std::uint8_t>& records) {
  std::vector<std::uint8_t> bytes;
  if (journal_end_ == 0) {
    const auto header = Header(salt_);
    bytes.assign(header.begin(), header.end());
  }
  bytes.insert(bytes.end(), records.begin(), records.end());
  const platform::IoResult wrote =
      disk_.WriteAt(journal_, journal_end_, bytes.data(), bytes.size());
  if (!wrote.ok()) Fail(names_.journal, wrote.error);
  journal_end_ += bytes.size();
  const DosError error = disk_.Commit(journal_);
  if (!error.ok()) Fail(names_.journal, error);
}

void JournalledFiles::WriteOut(bool last) {
  std::vector<std::uint8_t> records;
  for (auto& [handle, file] : covered_) {
    if (!file.touched) continue;
    if (!file.announced) {
      AddRecord(records, salt_, kJournalLength, file.number, file.old_length, nullptr, 0);
      file.announced = true;
      announced_[file.number] = true;
    }
    for (const auto& [page, bytes] : file.held) {
      const std::uint64_t start = page * kJournalPageSize;
      const auto length = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(kJournalPageSize, file.length - start));
      file.written[page] = {length, Crc32(bytes.data(), length)};
      if (start >= file.old_length || file.saved.count(page) != 0) continue;
      std::uint8_t old[kJournalPageSize];
      const std::size_t old_length = static_cast<std::size_t>(
          std::min<std::uint64_t>(kJournalPageSize, file.old_length - start));
      const platform::IoResult read = disk_.ReadAt(handle, start, old, old_length);
      if (!read.ok()) Fail(file.path, read.error);
      if (read.bytes != 0)
        AddRecord(records, salt_, kJournalBytes, file.number, start, old, read.bytes);
      file.saved.insert(page);
    }
  }
  if (last) {
    // What the change leaves, so that a start can tell it reached the disk whole.
    bool any = false;
    for (auto& [handle, file] : covered_) {
      if (!file.touched) continue;
      any = true;
      for (const auto& [page, written] : file.written) {
        std::uint8_t check[kJournalNewBytesSize];
        PutU32(check, written.first);
        PutU32(check + 4, written.second);
        AddRecord(records, salt_, kJournalNewBytes, file.number, page * kJournalPageSize, check,
                  sizeof check);
      }
      AddRecord(records, salt_, kJournalNewLength, file.number, file.length, nullptr, 0);
    }
    if (any) AddRecord(records, salt_, kJournalEnd, 0, 0, nullptr, 0);
  }
  if (!records.empty()) AppendToJournal(records);

  std::vector<std::uint8_t> run;
  for (auto& [handle, file] : covered_) {
    if (file.held.empty()) continue;
    file.in_place = true;
    std::uint64_t run_start = 0;
    auto flush = [&, handle = handle, &file = file] {
      if (run.empty()) return;
      const std::size_t length =
          static_cast<std::size_t>(std::min<std::uint64_t>(run.size(), file.length - run_start));
      const platform::IoResult wrote = disk_.WriteAt(handle, run_start, run.data(), length);
      if (!wrote.ok()) Fail(file.path, wrote.error);
      run.clear();
    };
    for (const auto& [page, bytes] : file.held) {
      const std::uint64_t start = page * kJournalPageSize;
      if (!run.empty() &&
          (run_start + run.size() != start || run.size() >= kPagesPerWrite * kJournalPageSize)) {
        flush();
      }
      if (run.empty()) run_start = start;
      run.insert(run.end(), bytes.begin(), bytes.end());
    }
    flush();
    file.held.clear();
  }
  held_bytes_ = 0;
}

void JournalledFiles::EndChange() {
  if (!changing_) return;
  WriteOut(true);
  for (auto& [handle, file] : covered_) {
    if (file.in_place) disk_.StartWriteBack(handle);
  }
  for (auto& [handle, file] : covered_) {
    if (!file.in_place) continue;
    const DosError error = disk_.Commit(handle);
    if (!error.ok()) Fail(file.path, error);
  }
  if (journal_ != kNoFile) {
    const FileHandle journal = journal_;
    journal_ = kNoFile;
    Discard(disk_, journal, names_.journal);
  }
  ForgetChange();
}

void JournalledFiles::AbandonChange() {
  if (!changing_) return;
  if (journal_ != kNoFile) {
    const FileHandle journal = journal_;
    journal_ = kNoFile;
    bool in_place = false;
    std::array<FileHandle, kJournalFiles> files;
    files.fill(kNoFile);
    for (const auto& [handle, file] : covered_) {
      in_place |= file.in_place;
      files[file.number] = handle;
    }
    bool undone = !in_place;
    if (!undone) {
      bool all_open = true;
      for (int n = 0; n < kJournalFiles; ++n) all_open &= !announced_[n] || files[n] != kNoFile;
      int failed = -1;
      undone = all_open && RollBack(disk_, journal, files, &failed).ok();
    }
    if (undone) {
      Discard(disk_, journal, names_.journal);
    } else {
      disk_.Close(journal);
      stranded_ = true;
    }
  }
  ForgetChange();
}

void JournalledFiles::ForgetChange() {
  for (auto& [handle, file] : covered_) file.Reset();
  announced_.fill(false);
  changing_ = false;
  held_bytes_ = 0;
}

void JournalledFiles::Fail(const std::string& path, const DosError& error) {
  AbandonChange();
  StopOnDosError(fatal_, path, error);
}

}  // namespace storage
