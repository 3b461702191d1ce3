#include "storage/appointment_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/files/dos_errors.h"
#include "platform/files/error_text.h"
#include "platform/files/file_replace.h"
#include "platform/signals_held.h"
#include "shell/error_codes.h"
#include "storage/byte_coding.h"
#include "storage/data_file.h"
#include "storage/data_format.h"
#include "storage/file_set_names.h"
#include "storage/journal.h"
#include "storage/key_file.h"
#include "storage/memo_file.h"
#include "storage/memo_format.h"
#include "storage/remark_check.h"

// Every change of the file set (an addition, a rewrite, a batch of them) is
// one change under the rollback journal (storage/journal.h): its writes to
// the three files are held until the change ends, the old bytes of every page
// it overwrites go to QUENDARO.JNL and are committed, then the pages are
// written in place and the files committed, then the journal is deleted. A
// kill or a power cut before that leaves the journal, and the next open puts
// the old bytes back before it reads anything (or only deletes the journal
// when the change had reached the disk whole): every day reads wholly as
// before the change or wholly as saved, the memo file's chains and free list
// and the key with them. So the key entry of an addition is part
// of the change too, and a killed addition no longer leaves the key behind
// the records (the open still rebuilds a key whose count differs, for a key
// file deleted or damaged by other hands).
//
// Within a change the steps still go in the order that would be safe
// without the journal (a remark's new chain before the slot that links it,
// the old chain freed after; the key's new nodes before its header), but
// their commits return at once: each file is committed once, at the end.
//
//   add      the remark's chain, the record slot, the data file's header, the
//            key entry
//   rewrite  a changed remark into a chain of its own, the record slot and
//            the header's stamp, the old chain to the free list, the key
//            change when the date changed

namespace storage {

namespace {

RecordBytes Encode(const DAILY& day) {
  RecordBytes bytes{};
  PutU32(bytes.data() + record::kDate, static_cast<std::uint32_t>(day.DATE));
  for (int i = 0; i < kSlotsPerDay; ++i) {
    const std::string& line = day.APPOINTMENT[i].str();
    std::copy(line.begin(), line.end(), bytes.begin() + record::kAppointments + i * kLineLength);
  }
  bytes[record::kAm] = day.AM;
  bytes[record::kPm] = day.PM;
  return bytes;
}

// Stores `text` only where it differs: most lines of most days are blank in
// the buffer and on the disk alike, and a look up then allocates nothing.
template <int N>
void Store(quendaro::FixedString<N>& field, std::string_view text) {
  if (field.str() != text) field = text;
}

void Decode(const RecordBytes& bytes, DAILY* day) {
  day->DATE = static_cast<quendaro::LONG>(GetU32(bytes.data() + record::kDate));
  for (int i = 0; i < kSlotsPerDay; ++i) {
    const char* line =
        reinterpret_cast<const char*>(bytes.data()) + record::kAppointments + i * kLineLength;
    Store(day->APPOINTMENT[i], std::string_view(line, kLineLength));
  }
  day->AM = bytes[record::kAm];
  day->PM = bytes[record::kPm];
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

constexpr const char* kKeyLeadsAstray =
    "The key file leads to a record of another day; nothing was written. "
    "quendaro-files check tells more.";

// The report of a set that cannot be made: the directory it was to be made
// in, and the operating system's reason.
quendaro::FatalError CreateFailure(const std::string& data_name, const platform::DosError& dos) {
  const std::string directory = platform::DirectoryOf(data_name);
  std::string reason = "The calendar cannot make its files in the directory above";
  reason += ": " + platform::SystemErrorText(dos) + ".";
  return {directory, dos.code, dos.code, dos.extended, reason};
}

// Most days have no remark: a blank one (375 spaces) and its check value,
// worked out once.
const std::string& BlankRemark() {
  static const std::string blank(kRemarkLength, ' ');
  return blank;
}
std::uint16_t BlankRemarkCheck() {
  static const std::uint16_t check = RemarkCheck(BlankRemark());
  return check;
}

}  // namespace

struct AppointmentFile::Impl {
  Impl(platform::FileServices& files_in, quendaro::FatalStop& fatal_in, platform::Clock& clock,
       std::string directory_in)
      : files(files_in),
        fatal(fatal_in),
        directory(std::move(directory_in)),
        journalled(files_in, fatal_in, FileSetNames(files_in, directory)),
        data(journalled, fatal_in, clock),
        memo(journalled, fatal_in),
        key(journalled, fatal_in) {
    memo.set_link_source([this](const std::function<void(std::uint32_t)>& visit) {
      ForEachLink(visit);
    });
  }

  // Hands `visit` the first memo block of every record's remark.
  void ForEachLink(const std::function<void(std::uint32_t)>& visit) {
    data.ForEachSlot([&](std::uint32_t, const SlotHeader& header, std::int32_t) {
      if (!(header.status & kSlotDeleted) && header.link != 0) visit(header.link);
    });
  }

  std::string NameOf(const char* file) const {
    const std::string name = file;
    return files.FullPath(directory.empty() ? name : directory + "/" + name);
  }

  // The outcome of opening the file set: the code, its DOS error, and the
  // file that could not be opened.
  struct Opened {
    int code = 0;
    platform::DosError dos;
    std::string file;
  };
  Opened OpenFiles(bool with_key);
  Opened OpenMemo();
  // Before a new set is made: a name of the set that holds no regular file,
  // or a memo file that still holds remarks beside a data file that holds
  // no record, ends the program before anything is written.
  void CheckNamesBeforeCreate();
  // Writes the key file anew from the records; in memory when no key file
  // can be made.
  void RebuildKey();
  bool ReadRecordOf(std::int32_t date, std::uint32_t* slot, SlotHeader* header,
                    RecordBytes* bytes);
  void CloseFiles() {
    if (batch) EndBatch(false);
    key.Close();
    memo.Close();
    data.Close();
    current.held = false;
  }
  // Why the set is open for reading only (another copy of the program holds
  // it, or the data file cannot be written): the reason the data file could
  // not be opened for writing, as an access denied. None when it may write.
  platform::DosError WriteRefusal() const {
    if (!data.IsOpen() || data.access() == platform::Access::kReadWrite) return {};
    platform::DosError why = data.refused_write();
    if (why.code != quendaro::error::kAccessDenied) why = {quendaro::error::kAccessDenied,
                                                           quendaro::error::kAccessDenied};
    return why;
  }

  // A change of the set: begun unless a batch holds one, ended (written
  // under the journal) by Commit unless a batch holds it; given up when left
  // without Commit (a fatal stop unwinding in tests and tools). The signals
  // that end the program wait until it is on the disk (within a batch they
  // wait already, held from its beginning to its end).
  class Change {
   public:
    // A batch whose change a failure gave up holds none: each operation then
    // is a change of its own again.
    explicit Change(Impl& f) : f_(f), own_(!f.batch || !f.journalled.changing()) {
      if (!f.batch) held_.emplace();
      if (own_) f_.journalled.BeginChange();
    }
    ~Change() {
      if (own_ && f_.journalled.changing()) f_.journalled.AbandonChange();
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    void Commit() {
      if (own_) f_.journalled.EndChange();
    }

   private:
    std::optional<platform::SignalsHeld> held_;
    Impl& f_;
    bool own_;
  };

  void EndBatch(bool commit) {
    batch = false;
    if (commit) {
      journalled.EndChange();
    } else if (journalled.changing()) {
      journalled.AbandonChange();
      // What the files and their objects held in memory (the header, the
      // key's root, the current record) may be of the change given up.
      key.Close();
      memo.Close();
      data.Close();
      current.held = false;
    }
    batch_signals.reset();
  }

  platform::FileServices& files;
  quendaro::FatalStop& fatal;
  std::string directory;
  JournalledFiles journalled;
  bool batch = false;
  std::unique_ptr<platform::SignalsHeld> batch_signals;
  DataFile data;
  MemoFile memo;
  KeyFile key;
  platform::DosError last_dos;

  // The current record: the slot last read or added, its slot header, the
  // date its key entry carries, and its remark as stored on disk. Kept in
  // place when there is none (`held` false), so that the calendar's run of
  // look ups reuses the remark's storage instead of allocating it each day.
  struct Current {
    bool held = false;
    std::uint32_t slot = 0;
    SlotHeader header;
    std::int32_t date = 0;
    std::string remark;
    std::uint16_t remark_check = 0;
  };
  Current current;
  std::string remark_read;  // the remark a look up reads, then swapped into `current`
  // Why the last Create could not make the set, for StopUnlessOpen.
  std::optional<quendaro::FatalError> create_failure;
};

AppointmentFile::Impl::Opened AppointmentFile::Impl::OpenFiles(bool with_key) {
  // A change cut off by a kill or a power cut is undone before anything is read.
  RecoverFileSet(files, fatal, journalled.names());
  const std::string data_name = NameOf(kDataFileName);
  FileResult result = data.Open(data_name, NameOf(kMemoFileName));
  if (!result.ok()) return {result.code, result.dos, data_name};
  Opened opened = OpenMemo();
  if (opened.code != 0) {
    data.Close();
    return opened;
  }
  if (with_key) {
    const std::string key_name = NameOf(kKeyFileName);
    KeyFileResult keyed = key.Open(key_name);
    if (!keyed.ok()) {
      memo.Close();
      data.Close();
      int code = keyed.code == quendaro::error::kFileNotFound
                     ? quendaro::error::kKeyFileMustBeRebuilt
                     : keyed.code;
      return {code, keyed.dos, key_name};
    }
    // Every record has its entry in this key. A count that differs means
    // that the program ended between writing a record and entering it (or
    // in the middle of a node split): rebuilding the key from the records
    // loses nothing, whereas going on would hide days or find wrong ones.
    //
    // A key that counts more entries than the data file's header counts
    // records is no such crash (the header is written before the key): the
    // header lost count, and a rebuild from it would hide records that the
    // next addition writes over. The copy that writes stops then; a copy
    // that only reads may meet the writer between its two writes.
    if (key.entry_count() > data.record_count() &&
        data.access() == platform::Access::kReadWrite) {
      key.Close();
      memo.Close();
      const std::string data_name = data.full_name();
      data.Close();
      StopOnBadFile(fatal, data_name, quendaro::error::kInvalidDataFile,
                    "The data file's header counts fewer records than its key holds; nothing "
                    "was changed. quendaro-files check tells more.");
    }
    if (key.entry_count() != data.record_count()) {
      key.Close();
      memo.Close();
      data.Close();
      return {quendaro::error::kKeyFileMustBeRebuilt, {}, key_name};
    }
  }
  return {};
}

// A memo file that is missing while the data file exists: when no record
// links a remark, nothing is lost by starting an empty one; otherwise the
// remarks are gone and the program stops before it changes anything.
AppointmentFile::Impl::Opened AppointmentFile::Impl::OpenMemo() {
  const std::string memo_name = NameOf(kMemoFileName);
  FileResult result = memo.Open(memo_name, data.access(), data.sharing());
  if (result.code == quendaro::error::kFileNotFound) {
    bool linked = false;
    ForEachLink([&](std::uint32_t) { linked = true; });
    if (linked) {
      data.Close();
      Halt(fatal, {memo_name, result.code, result.dos.code, result.dos.extended});
    }
    result = memo.Create(memo_name);
    if (result.ok()) result = memo.Open(memo_name, data.access(), data.sharing());
  }
  if (!result.ok()) return {result.code, result.dos, memo_name};
  return {};
}

void AppointmentFile::Impl::CheckNamesBeforeCreate() {
  // The length of the file of the set under `extension`; none when there is
  // none (or the create will report why it cannot be opened).
  auto length_of = [this](const char* file) -> std::optional<std::uint64_t> {
    const std::string name = NameOf(file);
    platform::FileHandle handle = platform::kNoFile;
    const platform::DosError error =
        files.Open(name, platform::Access::kReadOnly, platform::Sharing::kCompatibility, &handle);
    if (error.extended == platform::dos::kSymbolicLink ||
        error.extended == platform::dos::kNotRegularFile) {
      Halt(fatal, {name, error.code, error.code, error.extended});
    }
    if (!error.ok()) return std::nullopt;
    std::uint64_t size = 0;
    // A length that cannot be had counts as holding something.
    if (!files.Size(handle, &size).ok()) size = UINT64_MAX;
    files.Close(handle);
    return size;
  };
  const std::optional<std::uint64_t> data_length = length_of(kDataFileName);
  (void)length_of(kKeyFileName);
  const std::optional<std::uint64_t> memo_length = length_of(kMemoFileName);
  const bool data_holds_records = data_length && *data_length > kDataOffset;
  if (memo_length && *memo_length > kMemoHeaderSize && !data_holds_records) {
    StopOnBadFile(fatal, NameOf(kDataFileName), quendaro::error::kInvalidDataFile,
                  "The data file is missing or empty, but the memo file still holds remarks; "
                  "nothing was changed. quendaro-files check tells more.");
  }
}

AppointmentFile::AppointmentFile(platform::FileServices& files, quendaro::FatalStop& fatal,
                                 platform::Clock& clock, std::string directory)
    : impl_(std::make_unique<Impl>(files, fatal, clock, std::move(directory))) {}

AppointmentFile::~AppointmentFile() { impl_->CloseFiles(); }

bool AppointmentFile::IsOpen() const { return impl_->data.IsOpen(); }

std::string AppointmentFile::Error() const { return std::string(quendaro::ErrorText(error_code_)); }

platform::DosError AppointmentFile::LastDosError() const { return impl_->last_dos; }

std::string AppointmentFile::DataFileName() const { return impl_->NameOf(kDataFileName); }
std::string AppointmentFile::MemoFileName() const { return impl_->NameOf(kMemoFileName); }
std::string AppointmentFile::KeyFileName() const { return impl_->NameOf(kKeyFileName); }
std::string AppointmentFile::JournalFileName() const { return impl_->NameOf(kJournalFileName); }

void AppointmentFile::Close() {
  error_code_ = 0;
  impl_->last_dos = {};
  if (!IsOpen()) {
    error_code_ = quendaro::error::kFileNotOpen;
    return;
  }
  impl_->CloseFiles();
}

void AppointmentFile::Open() {
  error_code_ = 0;
  impl_->last_dos = {};
  if (IsOpen()) {
    error_code_ = quendaro::error::kFileAlreadyOpen;
    return;
  }
  Impl::Opened opened = impl_->OpenFiles(true);
  error_code_ = opened.code;
  impl_->last_dos = opened.dos;
}

namespace {

// Whether the file open as `handle` holds nothing a save wrote: no bytes, or
// zero bytes no longer than an empty data file (a create cut off before its
// header was written).
bool NothingWritten(platform::FileServices& files, platform::FileHandle handle) {
  std::uint64_t size = 0;
  if (!files.Size(handle, &size).ok() || size > kDataOffset) return false;
  std::array<std::uint8_t, kDataOffset> bytes{};
  const platform::IoResult read = files.ReadAt(handle, 0, bytes.data(), size);
  return read.ok() && read.bytes == size &&
         std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size),
                     [](std::uint8_t b) { return b == 0; });
}

}  // namespace

void AppointmentFile::Create() {
  error_code_ = 0;
  impl_->last_dos = {};
  impl_->create_failure.reset();
  impl_->CloseFiles();
  platform::FileServices& files = impl_->files;
  const std::string data_name = DataFileName();
  // The set is made while its data file is held for writing, as the writer
  // lock holds it: a new one taken only when no file has the name (of two
  // programs that create the set at once, one makes it), or one a cut-off
  // create left empty. A set another program made meanwhile is opened, never
  // made again over its days; one it holds is refused as held.
  platform::FileHandle held = platform::kNoFile;
  bool made = false;  // the data file is new: given up, it is taken away again
  for (int attempt = 0;; ++attempt) {
    platform::DosError error = files.CreateNew(data_name, &held);
    made = error.ok();
    if (made) break;
    if (error.code == platform::dos::kFileExists) {
      error = files.Open(data_name, platform::Access::kReadWrite, platform::Sharing::kDenyWrite,
                         &held);
      if (error.ok() && NothingWritten(files, held)) break;
      if (error.ok()) {
        files.Close(held);
        Open();
        return;
      }
      // Deleted again between the two calls: try once more.
      if (error.code == platform::dos::kFileNotFound && attempt < 3) continue;
    }
    held = platform::kNoFile;
    error_code_ = DosFailure(error).code;
    impl_->last_dos = error;
    impl_->create_failure = CreateFailure(data_name, error);
    return;
  }
  // A check that fails leaves the folder as it was found.
  struct Release {
    platform::FileServices& files;
    platform::FileHandle& held;
    ~Release() {
      if (held != platform::kNoFile) files.Close(held);
    }
  } release{files, held};
  try {
    impl_->CheckNamesBeforeCreate();
  } catch (...) {
    files.Close(held);
    held = platform::kNoFile;
    if (made) files.Delete(data_name);
    throw;
  }
  // A journal left by a change of the set made before is of no use to the
  // new one, and must not be put back into it. (No save can be under way:
  // every writer holds the data file first.)
  if (files.Exists(impl_->journalled.names().journal)) {
    (void)files.Delete(impl_->journalled.names().journal);
  }
  // The data file's header last: until it is written the data file counts
  // as never written, and any other program that looks finds no set and
  // meets this one's hold on the data file when it would make one; none
  // opens the key or memo file meanwhile.
  KeyFileResult keyed = impl_->key.Create(KeyFileName());
  if (!keyed.ok()) {
    Halt(impl_->fatal, {KeyFileName(), quendaro::error::kInvalidFilename, keyed.dos.code,
                       keyed.dos.extended});
  }
  FileResult result = impl_->memo.Create(MemoFileName());
  if (!result.ok()) {
    Halt(impl_->fatal, {MemoFileName(), quendaro::error::kInvalidFilename, result.dos.code,
                       result.dos.extended});
  }
  impl_->data.WriteEmpty(held, data_name);
  // Let go and opened at once: a program that opens the set in between finds
  // it whole and empty, and holds it for writing, as it may.
  files.Close(held);
  held = platform::kNoFile;
  Open();
}

void AppointmentFile::BuildKey() {
  error_code_ = 0;
  impl_->last_dos = {};
  if (!impl_->data.IsOpen()) {
    // A missing data file is left to the caller, who creates the file set.
    Impl::Opened opened = impl_->OpenFiles(false);
    if (opened.code != 0) {
      error_code_ = opened.code;
      impl_->last_dos = opened.dos;
      return;
    }
  }
  impl_->RebuildKey();
}

void AppointmentFile::Impl::RebuildKey() {
  const std::string key_name = NameOf(kKeyFileName);
  key.Close();
  current.held = false;
  DataFile::Records records(data);
  const KeyFileResult built = key.RebuildIfCreated(key_name, records);
  if (built.ok()) return;
  // The directory or the disk takes no new key file (read only): the key is
  // built in memory for this run, the days can be seen, and the set is open
  // for reading only, with that refusal as the reason.
  if (built.code != quendaro::error::kAccessDenied) StopOnDosError(fatal, key_name, built.dos);
  DataFile::Records again(data);
  key.BuildInMemory(again);
  data.set_read_only(built.dos);
}

// The key must lead to a record of the date looked up: one that leads to
// another day's record would show that day's lines, and a save would write
// over them. The copy that writes knows every slot there is, so a slot
// beyond the header's count leads astray too; a copy that only reads may
// meet one that another copy has just added. The copy that writes rebuilds
// the key from the records once (a rewrite that moved a day and was cut off
// before its key entry moved leaves such a key) and looks again; the key
// that still leads astray, or one that a copy that only reads meets, ends
// the program, naming the key file, before anything is written.
bool AppointmentFile::Impl::ReadRecordOf(std::int32_t date, std::uint32_t* slot,
                                         SlotHeader* header, RecordBytes* bytes) {
  const bool writer = data.access() == platform::Access::kReadWrite;
  for (bool rebuilt = false;; rebuilt = true) {
    const std::optional<std::uint32_t> found = key.Find(date);
    if (!found) return false;
    if (*found != 0 && (*found <= data.slot_count() || !writer)) {
      if (!data.ReadSlot(*found, header, bytes)) return false;
      if (static_cast<std::int32_t>(GetU32(bytes->data() + record::kDate)) == date) {
        *slot = *found;
        return true;
      }
    }
    current.held = false;
    if (rebuilt || !writer || key.in_memory()) {
      StopOnBadFile(fatal, NameOf(kKeyFileName), quendaro::error::kInvalidKeyFile, kKeyLeadsAstray);
    }
    RebuildKey();
  }
}

void AppointmentFile::StopUnlessOpen() {
  if (IsOpen()) return;
  if (impl_->create_failure) Halt(impl_->fatal, *impl_->create_failure);
  EnsureOpen();
}

platform::DosError AppointmentFile::WriteRefusal() const { return impl_->WriteRefusal(); }

bool AppointmentFile::RefuseWrite() {
  const platform::DosError why = impl_->WriteRefusal();
  if (why.ok()) return false;
  error_code_ = why.code;
  impl_->last_dos = why;
  return true;
}

void AppointmentFile::Clear() {
  static const std::string kBlankLine(kLineLength, ' ');
  APP.DATE = 0;
  for (auto& line : APP.APPOINTMENT) Store(line, kBlankLine);
  APP.AM = 0;
  APP.PM = 0;
  Store(COMMENTS, BlankRemark());
}

void AppointmentFile::EnsureOpen() {
  if (IsOpen()) return;
  Impl::Opened opened = impl_->OpenFiles(true);
  if (opened.code != 0) {
    Halt(impl_->fatal, {opened.file, opened.code, opened.dos.code, opened.dos.extended});
  }
}

void AppointmentFile::Get() {
  error_code_ = 0;
  impl_->last_dos = {};
  EnsureOpen();
  Impl& f = *impl_;
  std::uint32_t slot = 0;
  SlotHeader header;
  RecordBytes bytes;
  if (!f.ReadRecordOf(APP.DATE, &slot, &header, &bytes)) {
    f.current.held = false;
    error_code_ = quendaro::error::kRecordNotFound;
    return;
  }
  std::string& remark = f.remark_read;
  f.memo.ReadRemark(header.link, kRemarkLength, &remark);
  Decode(bytes, &APP);
  Store(COMMENTS, remark);
  const std::uint16_t check = header.link == 0 ? BlankRemarkCheck() : RemarkCheck(remark);
  Impl::Current& current = f.current;
  current.held = true;
  current.slot = slot;
  current.header = header;
  current.date = APP.DATE;
  current.remark.swap(remark);
  current.remark_check = check;
}

void AppointmentFile::Put() {
  error_code_ = 0;
  impl_->last_dos = {};
  Impl& f = *impl_;
  if (!IsOpen() || !f.current.held) {
    error_code_ = quendaro::error::kRecordNotAvailable;
    return;
  }
  Impl::Current& current = f.current;
  const bool date_changed = APP.DATE != current.date;
  if (date_changed && f.key.Contains(APP.DATE)) {
    error_code_ = quendaro::error::kDuplicateKey;
    return;
  }
  if (RefuseWrite()) return;
  Impl::Change change(f);
  SlotHeader header = current.header;
  header.status &= static_cast<std::uint8_t>(~kSlotHeld);
  // The remark is rewritten when its text changed. Its check value is kept
  // as before, but it does not decide: two remarks can share a check value.
  // A changed remark goes into a chain of its own, on the disk before the
  // slot links it; the old chain is freed only once the slot no longer does.
  // So a crash at any moment leaves the day wholly as it was or wholly as
  // saved, never the new remark beside the old lines or a remark half
  // overwritten.
  const std::string& remark = COMMENTS.str();
  std::uint32_t chain_to_free = 0;
  current.remark_check = RemarkCheck(remark);
  if (remark != current.remark) {
    chain_to_free = header.link;
    f.memo.CheckChainToFree(chain_to_free);  // before anything is written
    header.link = IsBlank(remark) ? 0 : f.memo.WriteRemark(remark);
    current.remark = remark;
  }
  header.status |= kSlotRewritten;
  f.data.WriteSlot(current.slot, header, Encode(APP));
  f.data.WriteHeader();
  f.data.Commit();
  current.header = header;
  f.memo.FreeChain(chain_to_free);
  if (date_changed) {
    f.key.Delete(current.date, current.slot);
    if (f.key.Insert(APP.DATE, current.slot) != 0) {
      StopOnBadFile(f.fatal, f.key.full_name(), quendaro::error::kInvalidKeyFile);
    }
    current.date = APP.DATE;
  }
  change.Commit();
}

void AppointmentFile::Add() {
  error_code_ = 0;
  impl_->last_dos = {};
  EnsureOpen();
  Impl& f = *impl_;
  if (f.key.Contains(APP.DATE)) {
    error_code_ = quendaro::error::kDuplicateKey;
    return;
  }
  if (RefuseWrite()) return;
  Impl::Change change(f);
  const std::string& remark = COMMENTS.str();
  SlotHeader header{kSlotAdded, f.memo.WriteRemark(remark)};
  const std::uint32_t slot = f.data.TakeNewSlot();
  f.data.WriteSlot(slot, header, Encode(APP));
  // The slot is on the disk before the header counts it.
  f.data.Commit();
  f.data.WriteHeader();
  f.data.Commit();
  if (f.key.Insert(APP.DATE, slot) != 0) {
    StopOnBadFile(f.fatal, f.key.full_name(), quendaro::error::kInvalidKeyFile);
  }
  change.Commit();
  f.current = Impl::Current{true, slot, header, APP.DATE, remark,
                            remark == BlankRemark() ? BlankRemarkCheck() : RemarkCheck(remark)};
}

void AppointmentFile::BeginBatch() {
  error_code_ = 0;
  impl_->last_dos = {};
  EnsureOpen();
  Impl& f = *impl_;
  if (f.batch) return;
  // A batch is for tools that mean to write: a set that cannot be written
  // ends the program, as any failed write does.
  const platform::DosError why = f.WriteRefusal();
  if (!why.ok()) StopOnDosError(f.fatal, f.data.full_name(), why);
  f.batch_signals = std::make_unique<platform::SignalsHeld>();
  f.journalled.BeginChange();
  f.batch = true;
}

void AppointmentFile::CommitBatch() {
  error_code_ = 0;
  impl_->last_dos = {};
  if (impl_->batch) impl_->EndBatch(true);
}

void AppointmentFile::AbandonBatch() {
  error_code_ = 0;
  impl_->last_dos = {};
  if (impl_->batch) impl_->EndBatch(false);
}

bool AppointmentFile::InBatch() const { return impl_->batch; }

void AppointmentFile::SetBatchHeldLimit(std::size_t bytes) {
  impl_->journalled.set_held_limit(bytes);
}

}  // namespace storage
