#pragma once
// Reads a file set's bytes as the companion program sees them: every
// structure checked, every readable record taken out, never trusting a
// number read from the disk. The same reading serves check (the findings),
// repair and export (the records).
//
// Checked in QUENDARO.DAT: the header against this system's declaration, the
// declaration copy, the file size against the slot count, each slot's status,
// date and counters. In QUENDARO.MEM: the header, the free list (in range, no
// loop), each record's remark chain (in range, ending where the remark ends),
// no block in two places. In QUENDARO.K01: the key checker's invariants, then
// one entry per live record, naming its slot with its date.
//
// Findings come in two grades. A problem is damage: something the calendar
// would read wrongly or stumble over. A note is what a save cut short leaves
// behind and the calendar copes with (memo blocks that nothing links, a slot
// written past the counted ones); repair tidies notes away as well.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/files/day.h"
#include "tools/files/file_set_image.h"

namespace tools {

enum class FileKind { kData, kMemo, kKey };

struct Finding {
  FileKind file = FileKind::kData;
  std::string where;  // "offset 1092 (slot 2)", "block 5", or empty for the whole file
  std::string what;
};

// "QUENDARO.DAT offset 1092 (slot 2): the counters say ..."
std::string FindingText(const Finding& finding);

// A slot that holds a record (live status), read as far as it could be.
struct SlotRecord {
  std::uint32_t slot = 0;
  std::uint8_t status = 0;
  Day day;                      // lines, counters and the remark as read
  bool remark_damaged = false;  // the chain broke; `day.remark` holds what was readable
  std::string remark_damage;    // what broke
  bool date_in_range = true;    // 1 January 1801 ... 31 December 2099
};

struct Scan {
  std::vector<Finding> problems;
  std::vector<Finding> notes;
  std::vector<SlotRecord> records;  // in slot order
  // Figures for the summary.
  std::uint32_t slots = 0;        // slots read
  std::uint32_t memo_blocks = 0;  // whole blocks in the memo file
  std::uint32_t free_blocks = 0;
  std::uint32_t remark_blocks = 0;
  std::uint32_t key_blocks = 0;
  std::uint32_t key_entries = 0;
};

Scan ScanFileSet(const FileSetImage& image);

// The days a sound set would hold, in date order: one per date (the record
// in the later slot when a date is in two), dates outside 1801-2099 left out,
// counters as stored. `changes` receives a line for every record left out or
// kept with damage, and for every counter that disagrees with its lines.
std::vector<Day> SoundDays(const Scan& scan, std::vector<std::string>* changes);

// The one-line summary of a scan: days, remarks, blocks, notes.
std::string ScanSummary(const Scan& scan);

}  // namespace tools
