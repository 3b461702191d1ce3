#pragma once
// The appointment file: the only stored data of the system. One record per
// day, keyed by date, in the file set QUENDARO.DAT (records), QUENDARO.K01
// (the date key) and QUENDARO.MEM (remarks), all in the current directory.
//
// The record buffer APP, the remark buffer COMMENTS and the key DATE_KEY are
// the program's only global data. Every operation except Clear and the
// error accessors sets the last error code to 0 when it starts and leaves its
// outcome there; fatal conditions go to the FatalStop and do not return.

#include <array>
#include <memory>
#include <string>

#include "platform/devices.h"
#include "platform/files/file_services.h"
#include "shell/fatal.h"
#include "shell/values.h"
#include "storage/data_format.h"

namespace storage {

// Record DAILY, 822 bytes on disk (storage/data_format.h):
//   offset 0    4    APP:DATE          day number, int32 little-endian
//   offset 4    816  APP:APPOINTMENT   48 x 17 characters, slot i at 4 + 17 (i - 1)
//   offset 820  1    APP:AM            non-blank lines of slots 1-24
//   offset 821  1    APP:PM            non-blank lines of slots 25-48
struct DAILY {
  quendaro::LONG DATE = 0;
  std::array<quendaro::FixedString<kLineLength>, kSlotsPerDay> APPOINTMENT{};  // [0] is slot 1
  quendaro::BYTE AM = 0;
  quendaro::BYTE PM = 0;
};

class AppointmentFile {
 public:
  // Files are named in `directory` (the current directory when empty). The
  // clock stamps the data file's header with the time of each change.
  AppointmentFile(platform::FileServices& files, quendaro::FatalStop& fatal,
                  platform::Clock& clock, std::string directory = "");
  ~AppointmentFile();  // closes the file set as Close would (a batch is given up)
  AppointmentFile(const AppointmentFile&) = delete;
  AppointmentFile& operator=(const AppointmentFile&) = delete;

  // The record buffer, the remark buffer (375 characters) and the key.
  DAILY APP;
  quendaro::FixedString<kRemarkLength> COMMENTS;

  void Close();     // 37 when not open
  void Open();      // 2, 46, DOS codes, 38, 60; fatal 47, 36
  void Create();    // empty file set, then opened
  // Rebuild QUENDARO.K01 from the data file. Where no key file can be made
  // (a read-only directory or disk: access denied), the key is built in
  // memory for the run instead, and the set is open for reading only.
  void BuildKey();
  // When the set is not open after the start-up's open, rebuild and create:
  // ends the program with the report of what failed (the directory and the
  // operating system's reason when the set could not be made, else the file
  // that cannot be opened), before anything is shown.
  void StopUnlessOpen();
  void Clear();     // blanks APP and COMMENTS; leaves the error code alone
  // By APP:DATE_KEY (the value of APP.DATE); 35 when absent. The record
  // found must carry the date asked for: a key that leads elsewhere is
  // rebuilt from the records once by the copy that writes; one that still
  // does, or that a copy that only reads meets, ends the program (38, naming
  // the key file) before anything is shown or written.
  void Get();
  void Put();       // rewrite the current record; 33, 40, 5 (read only)
  void Add();       // add a new record; 40, 5 (read only)
  bool IsOpen() const;

  // A set that another copy of the program holds, or whose data file cannot
  // be written, is opened for reading only: look ups work, and Put and Add
  // leave code 5 (ACCESS DENIED) without writing a byte. WriteRefusal says
  // why: {5, 32} (a sharing violation) while another copy holds the set,
  // {5, 5} for files that cannot be written; ok() when the set may be
  // written or is not open.
  platform::DosError WriteRefusal() const;

  // A batch: the Add and Put calls between BeginBatch and CommitBatch are
  // one change of the file set, written under the journal and committed once
  // by CommitBatch (a batch larger than a few MiB writes its pages early,
  // under the same journal). Killed before CommitBatch returns, the set
  // comes back at the next open as it was before BeginBatch; after, with
  // every change of the batch. AbandonBatch gives the batch up: the set is as
  // before BeginBatch, and is opened again by the next look up. Get within a
  // batch sees the batch's changes. BeginBatch opens the set when it is not
  // open (as Add does) and ends the program on a set that cannot be written;
  // it does nothing within a batch. SIGINT, SIGTERM, SIGHUP and SIGQUIT wait
  // for the end of the batch, as they wait for the end of each Add and Put.
  void BeginBatch();
  void CommitBatch();
  void AbandonBatch();
  bool InBatch() const;
  // Bytes of changed pages a batch holds in memory before it writes them
  // out early (8 MiB unless set; small values for tests).
  void SetBatchHeldLimit(std::size_t bytes);

  // The full name of the journal (QUENDARO.JNL), which exists only while a
  // change is written, or after one was cut off.
  std::string JournalFileName() const;

  int ErrorCode() const { return error_code_; }
  std::string Error() const;  // the text of ErrorCode(); empty on success
  // The DOS error behind the last code, when a DOS call failed (else 0).
  platform::DosError LastDosError() const;

  // The full names of the three files.
  std::string DataFileName() const;
  std::string MemoFileName() const;
  std::string KeyFileName() const;

 private:
  struct Impl;
  // A lookup or an addition on a file that is not open opens it first; when
  // that fails the program ends, naming the file that could not be opened.
  void EnsureOpen();
  // Put and Add on a set open for reading only: the refusal as the last
  // error; true when refused.
  bool RefuseWrite();

  std::unique_ptr<Impl> impl_;
  int error_code_ = 0;
};

}  // namespace storage
