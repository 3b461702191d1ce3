#include "storage/journal.h"

#include <algorithm>
#include <cstring>

#include "platform/files/dos_errors.h"
#include "shell/error_codes.h"
#include "storage/byte_coding.h"
#include "storage/file_stop.h"
#include "storage/journal_records.h"

namespace storage {

using platform::DosError;
using platform::FileHandle;
using platform::kNoFile;

namespace {

// Pages written in place with one call, at most.
constexpr std::size_t kPagesPerWrite = 64;

}  // namespace

JournalledFiles::JournalledFiles(platform::FileServices& disk, quendaro::FatalStop& fatal,
                                 JournalNames names)
    : disk_(disk), fatal_(fatal), names_(std::move(names)) {}

// Closes the handle without undoing or discarding: the journal of an unfinished change stays on
// the disk.
JournalledFiles::~JournalledFiles() {
  if (journal_ != kNoFile) disk_.Close(journal_);
}

JournalledFiles::Covered* JournalledFiles::Find(FileHandle handle) {
  auto it = covered_.find(handle);
  return it == covered_.end() ? nullptr : &it->second;
}

// Paths are compared character for character with the names of the set. insert_or_assign gives a
// reused handle number a fresh state.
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
  if (file.touched()) return file;
  std::uint64_t size = 0;
  const DosError error = disk_.Size(handle, &size);
  if (!error.ok()) Fail(file.path, error);
  file.step = FileStep::kHeld;
  file.old_length = size;
  file.length = size;
  return file;
}

// The page is zeroed before the read, so a read cut short by the end of the file leaves zeros
// behind it. Callers may then overwrite just a part of the page.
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
  // J7: a read within the change sees its held writes.
  Covered* file = Journalling() ? Find(handle) : nullptr;
  if (file == nullptr || !file->touched()) return disk_.ReadAt(handle, offset, buffer, size);
  if (offset >= file->length) return {};
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, file->length - offset));
  auto* out = static_cast<std::uint8_t*>(buffer);
  const std::uint64_t end = offset + count;
  // A read within the pages the change holds (a key node just written, the
  // data file's last page) needs nothing from the disk.
  bool held_whole = count != 0;
  for (std::uint64_t page = offset / kJournalPageSize; held_whole && page * kJournalPageSize < end;
       ++page) {
    held_whole = file->held.count(page) != 0;
  }
  if (!held_whole) {
    std::memset(out, 0, count);
    const platform::IoResult read = disk_.ReadAt(handle, offset, out, count);
    if (!read.ok()) return read;
  }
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
  Covered* file = Journalling() ? Find(handle) : nullptr;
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
  if (held_bytes_ > held_limit_) WriteRoundEarly();
  return {{}, size};
}

DosError JournalledFiles::Size(FileHandle handle, std::uint64_t* size) {
  Covered* file = Journalling() ? Find(handle) : nullptr;
  if (file == nullptr || !file->touched()) return disk_.Size(handle, size);
  *size = file->length;
  return {};
}

DosError JournalledFiles::Truncate(FileHandle handle, std::uint64_t size) {
  // J7: the files of the set are never cut within a change.
  if (Journalling() && Find(handle) != nullptr) {
    return {platform::dos::kInvalidFunction, platform::dos::kInvalidFunction};
  }
  return disk_.Truncate(handle, size);
}

DosError JournalledFiles::Commit(FileHandle handle) {
  // J7: within a change every file is committed at its end (CommitFiles).
  if (Journalling() && Find(handle) != nullptr) return {};
  return disk_.Commit(handle);
}

void JournalledFiles::BeginChange() {
  // J8: a journal this copy could not undo is still on the disk: a new one
  // must not take its place. The next start undoes it.
  if (state_ == ChangeState::kStranded) {
    Halt(fatal_, {names_.journal, quendaro::error::kAccessDenied, platform::dos::kAccessDenied,
                  platform::dos::kAccessDenied});
  }
  ForgetChange();
  if (CreateJournal()) state_ = ChangeState::kHolding;
}

bool JournalledFiles::CreateJournal() {
  // J8: the open undid any journal it found, and this copy holds the set: a
  // file of the journal's name now is none of ours (a link, a leftover whose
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
    return false;
  }
  if (!error.ok()) StopOnDosError(fatal_, names_.journal, error);
  journal_ = journal;
  journal_end_ = 0;
  salt_ = NextSalt();
  return true;
}

void JournalledFiles::CommitToJournal(const std::vector<std::uint8_t>& records) {
  if (records.empty()) return;
  std::vector<std::uint8_t> bytes;
  if (journal_end_ == 0) {
    // J4: the header goes with the first records, under their commit.
    const auto header = JournalHeader(salt_);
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

void JournalledFiles::AddOldState(std::vector<std::uint8_t>& records) {
  for (auto& [handle, file] : covered_) {
    if (!file.touched()) continue;
    if (file.step == FileStep::kHeld) {
      // J2: the old length first.
      AddRecord(records, salt_, kJournalLength, file.number, file.old_length, nullptr, 0);
      AddWitnesses(records, handle, file);
      file.step = FileStep::kAnnounced;
      announced_[file.number] = true;
    }
    for (const auto& [page, bytes] : file.held) {
      const std::uint64_t start = page * kJournalPageSize;
      const auto length = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(kJournalPageSize, file.length - start));
      file.written[page] = {length, Crc32(bytes.data(), length)};
      // J3: once per change; past the old length there is nothing to save.
      if (start >= file.old_length || file.saved.count(page) != 0) continue;
      // J1: not saved before, so the disk still holds the page's old bytes.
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
}

void JournalledFiles::AddWitnesses(std::vector<std::uint8_t>& records, FileHandle handle,
                                   const Covered& file) {
  const std::uint64_t whole_pages = file.old_length / kJournalPageSize;
  if (whole_pages == 0) return;
  const std::uint64_t candidates[kJournalWitnessesPerFile] = {0, (whole_pages - 1) / 2,
                                                              whole_pages - 1};
  std::uint64_t taken = ~std::uint64_t{0};
  for (const std::uint64_t page : candidates) {
    if (page == taken || file.held.count(page) != 0) continue;
    taken = page;
    // J1: a page not held in the first round of its file is as before the change.
    std::uint8_t old[kJournalPageSize];
    const platform::IoResult read =
        disk_.ReadAt(handle, page * kJournalPageSize, old, kJournalPageSize);
    if (!read.ok()) Fail(file.path, read.error);
    std::uint8_t witness[kJournalNewBytesSize];
    PutU32(witness, static_cast<std::uint32_t>(read.bytes));
    PutU32(witness + 4, Crc32(old, read.bytes));
    AddRecord(records, salt_, kJournalWitness, file.number, page * kJournalPageSize, witness,
              sizeof witness);
  }
}

void JournalledFiles::AddNewState(std::vector<std::uint8_t>& records) {
  // What the change leaves, so that a start can tell it reached the disk whole.
  bool any = false;
  for (auto& [handle, file] : covered_) {
    if (!file.touched()) continue;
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

void JournalledFiles::WriteRoundEarly() {
  std::vector<std::uint8_t> records;
  AddOldState(records);
  CommitToJournal(records);  // J1, J2: committed before the writes in place
  WritePagesInPlace();
  state_ = ChangeState::kInPlace;
}

void JournalledFiles::JournalLastRound() {
  std::vector<std::uint8_t> records;
  AddOldState(records);
  AddNewState(records);
  CommitToJournal(records);  // J1, J2, J5: committed before the writes in place
}

void JournalledFiles::WritePagesInPlace() {
  std::vector<std::uint8_t> run;
  for (auto& [handle, file] : covered_) {
    if (file.held.empty()) continue;
    file.step = FileStep::kInPlace;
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

void JournalledFiles::CommitFiles() {
  for (auto& [handle, file] : covered_) {
    if (file.step == FileStep::kInPlace) disk_.StartWriteBack(handle);
  }
  for (auto& [handle, file] : covered_) {
    if (file.step != FileStep::kInPlace) continue;
    const DosError error = disk_.Commit(handle);
    if (!error.ok()) Fail(file.path, error);
  }
}

void JournalledFiles::DeleteJournal() {
  if (journal_ == kNoFile) return;
  const FileHandle journal = journal_;
  journal_ = kNoFile;
  Discard(disk_, journal, names_.journal);
}

void JournalledFiles::EndChange() {
  if (!Journalling()) return;
  JournalLastRound();
  WritePagesInPlace();
  CommitFiles();
  DeleteJournal();  // J6: after CommitFiles
  ForgetChange();
}

bool JournalledFiles::UndoInPlace(FileHandle journal) {
  JournalFiles files;
  files.fill(kNoFile);
  for (const auto& [handle, file] : covered_) files[file.number] = handle;
  for (int n = 0; n < kJournalFiles; ++n) {
    if (announced_[n] && files[n] == kNoFile) return false;
  }
  int failed = -1;
  return RollBack(disk_, journal, files, &failed).ok();
}

void JournalledFiles::AbandonChange() {
  if (!Journalling()) return;
  const bool in_place = state_ == ChangeState::kInPlace ||
                        std::any_of(covered_.begin(), covered_.end(), [](const auto& entry) {
                          return entry.second.step == FileStep::kInPlace;
                        });
  if (!in_place || UndoInPlace(journal_)) {
    DeleteJournal();
    ForgetChange();
    return;
  }
  disk_.Close(journal_);
  journal_ = kNoFile;
  ForgetChange();
  state_ = ChangeState::kStranded;
}

void JournalledFiles::ForgetChange() {
  for (auto& [handle, file] : covered_) file.Reset();
  announced_.fill(false);
  if (state_ != ChangeState::kStranded) state_ = ChangeState::kIdle;
  held_bytes_ = 0;
}

// Undoes first, because the stop does not return. For the same reason the loops in WriteOut never
// go on with the state that was reset beneath them.
void JournalledFiles::Fail(const std::string& path, const DosError& error) {
  AbandonChange();
  StopOnDosError(fatal_, path, error);
}

}  // namespace storage
