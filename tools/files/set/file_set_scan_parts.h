#pragma once
// The parts of the streaming scan of a file set (file_set_scan.h), shared by
// the files that hold them: file_set_scan.cc (the helpers, what a sound set
// keeps and the public functions), file_set_scan_data.cc (QUENDARO.DAT),
// file_set_scan_memo.cc (QUENDARO.MEM) and file_set_scan_key.cc
// (QUENDARO.K01). Only those files include it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/values.h"
#include "storage/byte_coding.h"
#include "storage/key_node.h"
#include "tools/files/set/file_set_scan.h"

namespace tools {
namespace scan_parts {

using storage::GetU16;
using storage::GetU32;

inline constexpr std::size_t kDays = quendaro::kLastDaynum - quendaro::kFirstDaynum + 1;
// Slots read from the data file in one go.
inline constexpr std::uint32_t kSlotsPerRead = 64;

std::string Hex(unsigned value, int digits);

std::string Quoted(const std::uint8_t* bytes, std::size_t size);

bool InRange(std::int32_t date);

std::string Offset(std::uint64_t offset);

std::string SlotPlace(std::uint32_t n);

std::string BlockPlace(std::uint32_t b);

// The first 265 bytes of an empty data file as this system creates it: the
// header fields that do not change, and the declaration copy.
const Bytes& DeclarationImage();

// A day's record as it stands in its slot, into `day` (whose texts keep
// their storage from one slot to the next), the remark blank.
void DayOfSlot(const std::uint8_t* slot, Day* day);

// A record's remark as the calendar reads it: at most as many blocks as 375
// characters need (two), each one checked before it is used.
struct RemarkRead {
  std::uint32_t blocks[2] = {0, 0};
  int block_count = 0;
  bool damaged = false;  // the chain broke; the text holds what was readable
  Finding damage;
  std::optional<Finding> goes_on;  // the chain goes on after the text has ended
  platform::DosError read_error;
};

RemarkRead ReadRemark(FileSource& memo, bool usable, std::uint32_t memo_blocks,
                      std::uint32_t slot, std::uint32_t first, std::string* remark);

// One pass over the three files, in the order Run gives; each file's part
// lives in a file of its own.
class Scanner {
 public:
  Scanner(SetSources sources, const FindingListener& listener,
          const RecordListener& records = nullptr)
      : sources_(sources), listener_(listener), records_(records), memo_ahead_(*sources.memo) {
    scan_.sources = sources;
    // A scan that hands its days on (export) reads the remarks through a
    // window: they come in slot order, which is mostly the order of their
    // blocks. Check and repair read each block where it is named. The scan
    // keeps the sources it was given for the readings after.
    if (records_) sources_.memo = &memo_ahead_;
  }

  Scan Run() {
    ScanMemoHeader();
    ScanData();
    ScanBlockOwners();
    ScanKey();
    ChooseKept();
    return std::move(scan_);
  }

 private:
  void Problem(FileKind file, std::string where, std::string what) {
    Finding finding{file, std::move(where), std::move(what)};
    if (listener_) listener_(finding);
    if (scan_.problems.size() < Scan::kKeptFindings) scan_.problems.push_back(std::move(finding));
    ++scan_.problem_count;
  }
  void Problem(const Finding& finding) { Problem(finding.file, finding.where, finding.what); }
  void Note(FileKind file, std::string where, std::string what) {
    scan_.notes.push_back({file, std::move(where), std::move(what)});
  }
  // Keeps the first failed read; the scan goes on with what it has.
  bool Failed(const platform::DosError& error, FileKind file) {
    if (error.ok()) return false;
    if (scan_.read_error.ok()) {
      scan_.read_error = error;
      scan_.read_failed = file;
    }
    return true;
  }
  // The name holds something that is not a file: said once, read never.
  bool NotAFile(FileSource& source, FileKind file) {
    const char* kind = platform::PathKindText(source.kind());
    if (*kind == '\0') return false;
    Problem(file, "",
            std::string("the name holds ") + kind +
                ", not a file; the calendar reads only a regular file of that name");
    return true;
  }

  // ---- QUENDARO.DAT (file_set_scan_data.cc) ----------------------------------
  std::optional<std::uint32_t> ScanDataHeader(const Bytes& d);
  void ScanData();
  void EndZeroRun();
  void ScanSlot(std::uint32_t n, const std::uint8_t* s);
  void ScanDuplicateDates();

  // ---- QUENDARO.MEM (file_set_scan_memo.cc) ----------------------------------
  void ScanMemoHeader();
  bool IsFree(std::uint32_t block) const;
  void ScanBlockOwners();

  // ---- QUENDARO.K01 (file_set_scan_key.cc) -----------------------------------
  bool ReadKeyBlock(std::uint32_t block, storage::KeyBlock* bytes);
  void ScanKey();
  void KeyEntry(std::int32_t date, std::uint32_t slot, std::uint32_t block);

  // ---- What a sound set keeps (file_set_scan.cc) -----------------------------
  void ChooseKept();

  struct Owner {
    std::uint32_t block;
    std::uint32_t slot;
  };

  SetSources sources_;
  const FindingListener& listener_;
  const RecordListener& records_;
  ReadAheadSource memo_ahead_;
  Scan scan_;
  bool memo_usable_ = false;
  bool key_sound_ = false;
  std::uint32_t zero_from_ = 0;  // the first of a run of zero slots
  std::uint32_t zero_run_ = 0;
  std::vector<std::uint32_t> free_;   // the free list's blocks, sorted
  std::vector<Owner> owners_;         // (block, slot) of every remark's blocks
  std::vector<std::uint32_t> keyed_;  // date -> the slot the key names for it, when it holds it
  Day day_;                           // the slot being read
};

}  // namespace scan_parts
}  // namespace tools
