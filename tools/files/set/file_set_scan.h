#pragma once
// Reads a file set's bytes as the companion program sees them: every
// structure checked, every readable record taken out, never trusting a
// number read from the disk. The same reading serves check (the findings),
// repair and export (the days).
//
// Checked in QUENDARO.DAT: the header against this system's declaration, the
// declaration copy, the file size against the slot count, each slot's status,
// date and counters. In QUENDARO.MEM: the header, the free list (in range, no
// loop), each record's remark chain (in range, ending where the remark ends),
// no block in two places. In QUENDARO.K01: the key checker's invariants, then
// one entry per live record, naming its slot with its date.
//
// The scan reads the files a piece at a time and keeps a few bytes per slot
// and per calendar day, never a day's texts: its memory is bounded by the
// number of days a set can hold (109,208, 1801-2099), whatever the files
// claim. A data file of more slots than that, or a key file of more blocks
// than a key of every day can need, is damage and is read no further.
//
// Findings come in two grades. A problem is damage: something the calendar
// would read wrongly or stumble over. A note is what a save cut short leaves
// behind and the calendar copes with (memo blocks that nothing links, a slot
// written past the counted ones); repair tidies notes away as well.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/files/set/day.h"
#include "tools/files/set/file_set_image.h"
#include "tools/files/set/file_set_source.h"

namespace tools {

enum class FileKind { kData, kMemo, kKey };

struct Finding {
  FileKind file = FileKind::kData;
  std::string where;  // "offset 1092 (slot 2)", "block 5", or empty for the whole file
  std::string what;
};

// "QUENDARO.DAT" for kData, ...
const char* FileName(FileKind kind);

// "QUENDARO.DAT offset 1092 (slot 2): the counters say ..."
std::string FindingText(const Finding& finding);

// The most slots a set can need: one per calendar day 1801-2099.
inline constexpr std::uint32_t kMostSlots = 109208;
// The most blocks a key of kMostSlots entries can have (nodes are at least
// half full), with room to spare; a larger key file is not read.
inline constexpr std::uint32_t kMostKeyBlocks = 8192;

// What the scan keeps of one slot: its place in the set, never its texts.
struct SlotFacts {
  std::int32_t date = 0;
  std::uint8_t status = 0;
  bool record = false;          // a live record (status 0x01 or 0x05 family)
  bool date_in_range = false;   // 1 January 1801 ... 31 December 2099
  bool remark_damaged = false;  // the chain broke
  bool has_remark = false;      // a remark of at least one character
  std::uint8_t key_entries = 0;  // entries of the key that name this slot (up to 255)
};

struct Scan {
  std::vector<Finding> problems;  // the first kKeptFindings problems
  std::size_t problem_count = 0;  // all of them
  std::vector<Finding> notes;
  std::vector<SlotFacts> slot_facts;  // [0] is slot 1
  // For each calendar day (index: day number - first day), the slot whose
  // record a sound set keeps, 0 for none: the slot the key names for that
  // date when it holds the date, else the later of the slots that hold it.
  std::vector<std::uint32_t> kept;
  // Figures for the summary.
  std::uint32_t slots = 0;        // slots read
  std::uint32_t records = 0;      // live records among them
  std::uint32_t remarks = 0;      // of which with a remark
  std::uint32_t memo_blocks = 0;  // whole blocks in the memo file
  bool memo_usable = false;       // its header could be read (whatever its signature)
  std::uint32_t free_blocks = 0;
  std::uint32_t remark_blocks = 0;
  std::uint32_t key_blocks = 0;
  std::uint32_t key_entries = 0;
  // The first error of a read that failed (the files cannot be trusted to
  // have been read at all), and the file it came from.
  platform::DosError read_error;
  FileKind read_failed = FileKind::kData;

  // Where the scan read from, to read the days again.
  SetSources sources;
  std::shared_ptr<void> owned_sources;

  static constexpr std::size_t kKeptFindings = 10000;
};

// Each problem as it is found, before the scan goes on.
using FindingListener = std::function<void(const Finding& problem)>;

Scan ScanFileSet(SetSources sources, const FindingListener& listener = nullptr);

// Each record as the scan reads it, in slot order: its slot, the day with
// its remark as ForEachSoundDay would give it, the counters its lines make,
// and what broke in the remark's chain when it did (else null). For a
// caller that writes the days as the scan goes, when the slots hold them in
// date order.
struct RecordRead {
  std::uint32_t slot = 0;
  const Day* day = nullptr;
  int am = 0;  // CountMorning(*day)
  int pm = 0;  // CountAfternoon(*day)
  const std::string* remark_damage = nullptr;
};
using RecordListener = std::function<void(const RecordRead& record)>;
Scan ScanFileSet(SetSources sources, const FindingListener& listener,
                 const RecordListener& records);
Scan ScanFileSet(const FileSetImage& image);

// The days a sound set would hold, in date order from `first` to `last`
// (day numbers): one per date (the slot of Scan::kept), counters as stored.
// `visit` sees each day and may stop the walk by returning false; `change`
// receives a line for every day kept with damage and for every counter that
// disagrees with its lines. Returns the error of a read that failed (the
// walk then stops), else success.
using DayVisitor = std::function<bool(const Day& day)>;
using ChangeListener = std::function<void(const std::string& change)>;
platform::DosError ForEachSoundDay(const Scan& scan, std::int32_t first, std::int32_t last,
                                   const DayVisitor& visit, const ChangeListener& change);

// The lines ForEachSoundDay gives `change` for the day of `slot`: a remark
// kept with damage, counters that disagree with the lines.
void SoundDayChanges(const RecordRead& record, const ChangeListener& change);

// A line for every record a sound set leaves out: dates outside 1801-2099,
// and the copies of a date other than the one kept.
void ForEachLeftOutRecord(const Scan& scan, const ChangeListener& change);

// All sound days in memory, with every change (left out, kept with damage,
// counters): for small sets and the callers that need them all at once.
std::vector<Day> SoundDays(const Scan& scan, std::vector<std::string>* changes);

// The one-line summary of a scan: days, remarks, blocks, notes.
std::string ScanSummary(const Scan& scan);

}  // namespace tools
