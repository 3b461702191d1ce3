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
#include "platform/file_services.h"
#include "shell/fatal.h"
#include "shell/values.h"

namespace storage {

inline constexpr int kSlotsPerDay = 48;
inline constexpr int kLineLength = 17;
inline constexpr int kRemarkLength = 375;
inline constexpr int kRecordLength = 822;

// Record DAILY, 822 bytes on disk:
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
  void BuildKey();  // rebuild QUENDARO.K01 from the data file
  void Clear();     // blanks APP and COMMENTS; leaves the error code alone
  void Get();       // by APP:DATE_KEY (the value of APP.DATE); 35 when absent
  void Put();       // rewrite the current record; 33, 40
  void Add();       // add a new record; 40
  bool IsOpen() const;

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

  std::unique_ptr<Impl> impl_;
  int error_code_ = 0;
};

}  // namespace storage
