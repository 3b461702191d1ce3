#include "tools/files/set/file_set_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "shell/fatal.h"
#include "shell/values.h"
#include "storage/byte_coding.h"
#include "storage/data_file.h"
#include "storage/data_format.h"
#include "storage/memo_format.h"
#include "tools/files/set/file_set_scan_parts.h"

namespace tools {

namespace scan_parts {

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::string Quoted(const std::uint8_t* bytes, std::size_t size) {
  return "\"" + std::string(reinterpret_cast<const char*>(bytes), size) + "\"";
}

bool InRange(std::int32_t date) {
  return date >= quendaro::kFirstDaynum && date <= quendaro::kLastDaynum;
}

std::string Offset(std::uint64_t offset) { return "offset " + std::to_string(offset); }

std::string SlotPlace(std::uint32_t n) {
  return Offset(storage::SlotOffset(storage::kDataOffset, n)) + " (slot " + std::to_string(n) + ")";
}

std::string BlockPlace(std::uint32_t b) {
  return "block " + std::to_string(b) + " (offset " + std::to_string(storage::MemoBlockOffset(b)) +
         ")";
}

// The first 265 bytes of an empty data file as this system creates it: the
// header fields that do not change, and the declaration copy.
const Bytes& DeclarationImage() {
  static const Bytes image = [] {
    platform::MemoryFileServices disk("/template");
    quendaro::ThrowingFatalStop fatal;
    platform::FixedClock clock;
    storage::DataFile data(disk, fatal, clock);
    const std::string name = disk.FullPath(kDataName);
    (void)data.Create(name);
    return disk.Contents(name);
  }();
  return image;
}

// A day's record as it stands in its slot.
void DayOfSlot(const std::uint8_t* slot, Day* day) {
  const std::uint8_t* r = slot + storage::slot::kRecord;
  day->date = static_cast<std::int32_t>(GetU32(r + storage::record::kDate));
  for (int i = 0; i < storage::kSlotsPerDay; ++i) {
    const char* line =
        reinterpret_cast<const char*>(r + storage::record::kAppointments + i * storage::kLineLength);
    // The day of the slot before has lines of the same size: a copy of known size.
    if (day->lines[i].size() == storage::kLineLength) {
      std::memcpy(day->lines[i].data(), line, storage::kLineLength);
    } else {
      day->lines[i].assign(line, storage::kLineLength);
    }
  }
  if (day->remark.size() == storage::kRemarkLength) {
    std::memset(day->remark.data(), ' ', storage::kRemarkLength);
  } else {
    day->remark.assign(storage::kRemarkLength, ' ');
  }
  day->am = r[storage::record::kAm];
  day->pm = r[storage::record::kPm];
}

RemarkRead ReadRemark(FileSource& memo, bool usable, std::uint32_t memo_blocks,
                      std::uint32_t slot, std::uint32_t first, std::string* remark) {
  RemarkRead read;
  if (first == 0) return read;
  const std::string who = "the remark of slot " + std::to_string(slot);
  if (!usable) {
    read.damaged = true;
    read.damage = {FileKind::kMemo, "", who + " cannot be read"};
    return read;
  }
  std::size_t filled = 0;
  std::uint32_t b = first;
  std::string from = "slot " + std::to_string(slot);
  while (true) {
    if (b == 0 || b > memo_blocks) {
      read.damaged = true;
      read.damage = {FileKind::kMemo, BlockPlace(b),
                     who + " goes from " + from + " to block " + std::to_string(b) +
                         ", which the file does not hold"};
      return read;
    }
    if (read.block_count > 0 && read.blocks[0] == b) {
      read.damaged = true;
      read.damage = {FileKind::kMemo, BlockPlace(b),
                     who + " comes back to block " + std::to_string(b) + " (a loop)"};
      return read;
    }
    std::uint8_t block[storage::kMemoBlockSize] = {};
    const platform::IoResult got = memo.Read(storage::MemoBlockOffset(b), block, sizeof block);
    if (!got.ok()) {
      read.read_error = got.error;
      return read;
    }
    read.blocks[read.block_count++] = b;
    const std::uint32_t next = GetU32(block + storage::memo_block::kNext);
    const std::uint8_t* text = block + storage::memo_block::kText;
    std::size_t length = storage::kMemoTextSize;
    while (length > 0 && text[length - 1] == 0) --length;
    const std::size_t missing = storage::kRemarkLength - filled;
    const std::size_t take = std::min(missing, storage::kMemoTextSize);
    for (std::size_t i = 0; i < take; ++i) {
      (*remark)[filled + i] = i < length ? static_cast<char>(text[i]) : ' ';
    }
    filled += take;
    // The calendar reads on while the chain goes on; a chain that goes on
    // after the text has ended is damage all the same.
    if (next != 0 && (missing <= storage::kMemoTextSize || length < storage::kMemoTextSize)) {
      read.goes_on = Finding{FileKind::kMemo, BlockPlace(b),
                             who + " ends in this block but its chain goes on to block " +
                                 std::to_string(next)};
    }
    if (missing <= storage::kMemoTextSize || next == 0) return read;
    from = "block " + std::to_string(b);
    b = next;
  }
}

void Scanner::ChooseKept() {
  scan_.kept.assign(kDays, 0);
  for (std::uint32_t n = 1; n <= scan_.slots; ++n) {
    const SlotFacts& f = scan_.slot_facts[n - 1];
    if (f.record && f.date_in_range) scan_.kept[f.date - quendaro::kFirstDaynum] = n;
  }
  if (!key_sound_) return;
  // Of two slots of one date, the one the calendar finds through its key.
  for (std::size_t i = 0; i < kDays; ++i) {
    if (keyed_[i] != 0) scan_.kept[i] = keyed_[i];
  }
}

}  // namespace scan_parts

using scan_parts::DayOfSlot;
using scan_parts::ReadRemark;
using scan_parts::RemarkRead;
using scan_parts::Scanner;
using storage::GetU32;


const char* FileName(FileKind kind) {
  switch (kind) {
    case FileKind::kData:
      return kDataName;
    case FileKind::kMemo:
      return kMemoName;
    case FileKind::kKey:
      return kKeyName;
  }
  return "";
}

std::string FindingText(const Finding& finding) {
  std::string text = FileName(finding.file);
  if (!finding.where.empty()) text += " " + finding.where;
  return text + ": " + finding.what;
}

Scan ScanFileSet(SetSources sources, const FindingListener& listener) {
  return Scanner(sources, listener).Run();
}

Scan ScanFileSet(SetSources sources, const FindingListener& listener,
                 const RecordListener& records) {
  return Scanner(sources, listener, records).Run();
}

namespace {

// A copy of the image that the scan keeps, so that its days can be read
// again whatever becomes of the image.
struct KeptImage {
  explicit KeptImage(const FileSetImage& from) : image(from), set(image) {}
  FileSetImage image;
  ImageSet set;
};

}  // namespace

Scan ScanFileSet(const FileSetImage& image) {
  auto kept = std::make_shared<KeptImage>(image);
  Scan scan = ScanFileSet(kept->set.sources());
  scan.owned_sources = kept;
  return scan;
}

platform::DosError ForEachSoundDay(const Scan& scan, std::int32_t first, std::int32_t last,
                                   const DayVisitor& visit, const ChangeListener& change) {
  if (scan.kept.empty()) return {};
  first = std::max<std::int32_t>(first, quendaro::kFirstDaynum);
  last = std::min<std::int32_t>(last, quendaro::kLastDaynum);
  std::uint8_t slot[storage::kSlotLength];
  Day day;
  // The kept slots and their remarks mostly lie in date order.
  ReadAheadSource data(*scan.sources.data);
  ReadAheadSource memo(*scan.sources.memo);
  for (std::int32_t date = first; date <= last; ++date) {
    const std::uint32_t n = scan.kept[date - quendaro::kFirstDaynum];
    if (n == 0) continue;
    const platform::IoResult got =
        data.Read(storage::SlotOffset(storage::kDataOffset, n), slot, sizeof slot);
    if (!got.ok()) return got.error;
    if (got.bytes < sizeof slot) std::fill(slot + got.bytes, slot + sizeof slot, 0);
    DayOfSlot(slot, &day);
    const RemarkRead remark = ReadRemark(memo, scan.memo_usable, scan.memo_blocks, n,
                                         GetU32(slot + storage::slot::kLink), &day.remark);
    if (!remark.read_error.ok()) return remark.read_error;
    // A file changed since the scan: the slot no longer holds the day.
    if (day.date != date) continue;
    if (change) {
      SoundDayChanges({n, &day, CountMorning(day), CountAfternoon(day),
                       remark.damaged ? &remark.damage.what : nullptr},
                      change);
    }
    if (!visit(day)) break;
  }
  return {};
}

void SoundDayChanges(const RecordRead& record, const ChangeListener& change) {
  const Day& day = *record.day;
  const auto place = [&] {
    return "slot " + std::to_string(record.slot) + " (" + IsoDate(day.date) + ")";
  };
  if (record.remark_damage) {
    std::string kept = day.remark;
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    change(place() + ": the remark's chain is broken (" + *record.remark_damage + "); " +
           std::to_string(kept.size()) + " readable characters are kept");
  }
  if (record.am != day.am || record.pm != day.pm) {
    change(place() + ": the counters become " + std::to_string(record.am) + " and " +
           std::to_string(record.pm) + " (were " + std::to_string(day.am) + " and " +
           std::to_string(day.pm) + ")");
  }
}

void ForEachLeftOutRecord(const Scan& scan, const ChangeListener& change) {
  for (std::uint32_t n = 1; n <= scan.slots; ++n) {
    const SlotFacts& f = scan.slot_facts[n - 1];
    if (!f.record) continue;
    const std::string slot = "slot " + std::to_string(n);
    if (!f.date_in_range) {
      change(slot + ": the record dated day number " + std::to_string(f.date) +
             " is left out; no calendar day has that number");
      continue;
    }
    const std::uint32_t kept = scan.kept[f.date - quendaro::kFirstDaynum];
    if (kept == n) continue;
    change(slot + ": the " + (kept > n ? "earlier" : "later") + " copy of " + IsoDate(f.date) +
           " is left out; the one in slot " + std::to_string(kept) + " is kept" +
           (kept < n ? " (the key names it)" : ""));
  }
}

std::vector<Day> SoundDays(const Scan& scan, std::vector<std::string>* changes) {
  const ChangeListener note = [changes](const std::string& line) { changes->push_back(line); };
  ForEachLeftOutRecord(scan, note);
  std::vector<Day> days;
  const platform::DosError error = ForEachSoundDay(
      scan, quendaro::kFirstDaynum, quendaro::kLastDaynum,
      [&days](const Day& day) {
        days.push_back(day);
        return true;
      },
      note);
  if (!error.ok()) {
    changes->push_back(std::string("reading ") + FileName(FileKind::kData) +
                       " again failed: DOS error " + std::to_string(error.code));
  }
  return days;
}

std::string ScanSummary(const Scan& scan) {
  auto count = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string text =
      count(scan.records, "day", "days") + " in " + count(scan.slots, "slot", "slots") + ", " +
      count(scan.remarks, "remark", "remarks") + " in " + std::to_string(scan.remark_blocks) +
      " of " + count(scan.memo_blocks, "memo block", "memo blocks") + " (" +
      std::to_string(scan.free_blocks) + " free), " +
      count(scan.key_entries, "key entry", "key entries") + " in " +
      count(scan.key_blocks, "block", "blocks");
  for (const Finding& note : scan.notes) text += "; " + FindingText(note);
  return text;
}

}  // namespace tools
