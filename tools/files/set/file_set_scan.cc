#include "tools/files/set/file_set_scan.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_set>

#include "platform/files/memory_file_services.h"
#include "platform/headless.h"
#include "shell/fatal.h"
#include "shell/values.h"
#include "storage/byte_coding.h"
#include "storage/data_file.h"
#include "storage/data_format.h"
#include "storage/key_check.h"
#include "storage/key_format.h"
#include "storage/key_node.h"
#include "storage/memo_format.h"

namespace tools {

namespace {

using storage::GetU16;
using storage::GetU32;

constexpr std::size_t kDays = quendaro::kLastDaynum - quendaro::kFirstDaynum + 1;
// Slots read from the data file in one go.
constexpr std::uint32_t kSlotsPerRead = 64;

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
Day DayOfSlot(const std::uint8_t* slot) {
  const std::uint8_t* r = slot + storage::slot::kRecord;
  Day day = BlankDay(static_cast<std::int32_t>(GetU32(r + storage::record::kDate)));
  for (int i = 0; i < storage::kSlotsPerDay; ++i) {
    day.lines[i].assign(reinterpret_cast<const char*>(r + storage::record::kAppointments +
                                                      i * storage::kLineLength),
                        storage::kLineLength);
  }
  day.am = r[storage::record::kAm];
  day.pm = r[storage::record::kPm];
  return day;
}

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

class Scanner {
 public:
  Scanner(SetSources sources, const FindingListener& listener)
      : sources_(sources), listener_(listener) {
    scan_.sources = sources;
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

  // ---- QUENDARO.DAT ---------------------------------------------------------

  // The header's fields against the declaration; the slot count it gives, or
  // nothing when the header cannot be used.
  std::optional<std::uint32_t> ScanDataHeader(const Bytes& d) {
    const Bytes& t = DeclarationImage();
    namespace h = storage::data_header;
    if (d.size() < storage::kDataHeaderSize) {
      Problem(FileKind::kData, Offset(0),
              "the file is shorter than its " + std::to_string(storage::kDataHeaderSize) +
                  "-byte header");
      return std::nullopt;
    }
    if (GetU16(&d[h::kSignature]) != storage::kDataSignature) {
      Problem(FileKind::kData, Offset(h::kSignature),
              "the signature is " + Hex(GetU16(&d[h::kSignature]), 4) + ", not " +
                  Hex(storage::kDataSignature, 4));
      return std::nullopt;
    }
    struct Field {
      std::size_t offset;
      std::size_t size;
      const char* name;
    };
    static constexpr Field kFixed[] = {
        {h::kAttributes, 2, "attributes"},         {h::kKeyCount, 1, "key count"},
        {h::kDeletedCount, 4, "deleted count"},    {h::kFieldCount, 2, "field count"},
        {h::kPictureCount, 2, "picture count"},    {h::kArrayCount, 2, "array count"},
        {h::kSlotLength, 2, "slot length"},        {h::kDataOffset, 4, "data offset"},
        {h::kFirstFreeSlot, 4, "first free slot"}, {h::kRecordName, 12, "record name"},
        {h::kMemoName, 12, "memo name"},           {h::kFilePrefix, 3, "file prefix"},
        {h::kRecordPrefix, 3, "record prefix"},    {h::kMemoLength, 2, "memo length"},
        {h::kMemoWidth, 2, "memo width"},          {h::kReserved, 4, "reserved long"},
        {h::kChecksum, 2, "header checksum"},
    };
    auto said = [](const std::uint8_t* at, std::size_t size) {
      if (size == 1) return std::to_string(*at);
      if (size == 2) return std::to_string(GetU16(at));
      if (size == 4) return std::to_string(GetU32(at));
      return Quoted(at, size);
    };
    for (const Field& f : kFixed) {
      if (std::equal(&d[f.offset], &d[f.offset] + f.size, &t[f.offset])) continue;
      Problem(FileKind::kData, Offset(f.offset),
              std::string("the header's ") + f.name + " is " + said(&d[f.offset], f.size) +
                  ", not " + said(&t[f.offset], f.size));
    }
    const std::uint32_t count = GetU32(&d[h::kSlotCount]);
    const std::uint32_t highest = GetU32(&d[h::kHighestSlot]);
    const std::uint32_t lowest = GetU32(&d[h::kLowestSlot]);
    if (highest != count) {
      Problem(FileKind::kData, Offset(h::kHighestSlot),
              "the highest slot in use is " + std::to_string(highest) + ", not the slot count " +
                  std::to_string(count));
    }
    const std::uint32_t want_lowest = count > 0 ? 1 : 0;
    if (lowest != want_lowest) {
      Problem(FileKind::kData, Offset(h::kLowestSlot),
              "the lowest slot in use is " + std::to_string(lowest) + ", not " +
                  std::to_string(want_lowest));
    }
    return count;
  }

  void ScanData() {
    FileSource& data = *sources_.data;
    if (NotAFile(data, FileKind::kData)) return;
    if (!data.present()) {
      Problem(FileKind::kData, "", "the file is missing");
      return;
    }
    const std::uint64_t size = data.size();
    Bytes d(static_cast<std::size_t>(std::min<std::uint64_t>(size, storage::kDataOffset)));
    const platform::IoResult got = data.Read(0, d.data(), d.size());
    if (Failed(got.error, FileKind::kData)) return;
    d.resize(got.bytes);
    const std::optional<std::uint32_t> counted = ScanDataHeader(d);
    const Bytes& t = DeclarationImage();
    if (d.size() >= storage::kDataHeaderSize) {
      for (std::size_t i = storage::kDataHeaderSize; i < d.size(); ++i) {
        if (d[i] == t[i]) continue;
        Problem(FileKind::kData, Offset(i),
                "the declaration copy differs from this system's declaration");
        break;
      }
      if (d.size() < storage::kDataOffset) {
        Problem(FileKind::kData, Offset(d.size()), "the file ends inside the declaration copy");
      }
    }
    // Slots are read where this system puts them, whatever a damaged header says.
    const std::uint64_t body = size > storage::kDataOffset ? size - storage::kDataOffset : 0;
    const std::uint64_t whole = body / storage::kSlotLength;
    std::uint64_t slots = whole;
    if (counted) {
      if (*counted > whole) {
        Problem(FileKind::kData, SlotPlace(static_cast<std::uint32_t>(whole + 1)),
                "the header counts " + std::to_string(*counted) + " slots but the file holds " +
                    std::to_string(whole) + " whole slots");
      } else if (whole > std::uint64_t{*counted} + 1) {
        // An addition cut short leaves at most one slot past the count; a
        // count that falls short of more is damage, and the slots it leaves
        // out are read all the same.
        Problem(FileKind::kData, Offset(storage::data_header::kSlotCount),
                "the header counts " + std::to_string(*counted) + " slots but the file holds " +
                    std::to_string(whole) + " whole slots; all of them are read");
        if (body % storage::kSlotLength != 0) {
          Note(FileKind::kData, SlotPlace(static_cast<std::uint32_t>(whole + 1)),
               std::to_string(body % storage::kSlotLength) +
                   " bytes after the last whole slot (an addition cut short)");
        }
      } else {
        slots = *counted;
        const std::uint64_t extra = body - slots * storage::kSlotLength;
        if (extra > 0) {
          Note(
              FileKind::kData, SlotPlace(static_cast<std::uint32_t>(slots + 1)),
              std::to_string(extra) + " bytes after the last counted slot (an addition cut short)");
        }
      }
    } else if (body % storage::kSlotLength != 0) {
      Problem(FileKind::kData, SlotPlace(static_cast<std::uint32_t>(whole + 1)),
              "the file ends inside a slot");
    }
    if (slots > kMostSlots) {
      Problem(FileKind::kData, SlotPlace(kMostSlots + 1),
              std::to_string(slots) + " slots, more than the " + std::to_string(kMostSlots) +
                  " days 1801-2099 that a set can hold; the slots after " +
                  std::to_string(kMostSlots) + " are not read");
      slots = kMostSlots;
    }
    scan_.slots = static_cast<std::uint32_t>(slots);
    scan_.slot_facts.resize(scan_.slots);
    Bytes window(std::size_t{kSlotsPerRead} * storage::kSlotLength);
    for (std::uint32_t n = 1; n <= scan_.slots; n += kSlotsPerRead) {
      const std::uint32_t count = std::min(kSlotsPerRead, scan_.slots - n + 1);
      const std::size_t want = std::size_t{count} * storage::kSlotLength;
      const platform::IoResult read =
          data.Read(storage::SlotOffset(storage::kDataOffset, n), window.data(), want);
      if (Failed(read.error, FileKind::kData)) return;
      // A file that shrank while it was read: its missing slots read as blank.
      std::fill(window.begin() + static_cast<std::ptrdiff_t>(read.bytes), window.end(), 0);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* slot = &window[std::size_t{i} * storage::kSlotLength];
        // Slots of nothing but zero bytes (a file grown and never written,
        // a sparse file) are told as one run.
        if (std::all_of(slot, slot + storage::kSlotLength, [](std::uint8_t c) { return c == 0; })) {
          if (zero_run_ == 0) zero_from_ = n + i;
          ++zero_run_;
          continue;
        }
        EndZeroRun();
        ScanSlot(n + i, slot);
        if (!scan_.read_error.ok()) return;
      }
    }
    EndZeroRun();
    ScanDuplicateDates();
  }

  void EndZeroRun() {
    if (zero_run_ == 0) return;
    if (zero_run_ == 1) {
      Problem(FileKind::kData, SlotPlace(zero_from_), "status 0x00 is not a record's");
    } else {
      Problem(FileKind::kData, SlotPlace(zero_from_),
              "slots " + std::to_string(zero_from_) + " to " +
                  std::to_string(zero_from_ + zero_run_ - 1) +
                  " hold nothing but zero bytes (no records)");
    }
    zero_run_ = 0;
  }

  void ScanSlot(std::uint32_t n, const std::uint8_t* s) {
    SlotFacts& facts = scan_.slot_facts[n - 1];
    const std::uint8_t status = s[storage::slot::kStatus];
    facts.status = status;
    const std::string place = SlotPlace(n);
    if (status & storage::kSlotDeleted) {
      Problem(FileKind::kData, place,
              "the slot is marked deleted (status " + Hex(status, 2) +
                  "), which this system never does");
      return;
    }
    if (!(status & storage::kSlotAdded)) {
      Problem(FileKind::kData, place, "status " + Hex(status, 2) + " is not a record's");
      return;
    }
    if (status != storage::kSlotAdded &&
        status != (storage::kSlotAdded | storage::kSlotRewritten)) {
      Problem(FileKind::kData, place, "status " + Hex(status, 2) + " is not 0x01 or 0x05");
    }
    Day day = DayOfSlot(s);
    facts.record = true;
    facts.date = day.date;
    facts.date_in_range = InRange(day.date);
    ++scan_.records;
    if (!facts.date_in_range) {
      Problem(FileKind::kData, place,
              "the date is day number " + std::to_string(day.date) + ", outside 1801-2099");
    }
    const int am = CountMorning(day);
    const int pm = CountAfternoon(day);
    if (am != day.am || pm != day.pm) {
      Problem(FileKind::kData, place,
              "the counters say " + std::to_string(day.am) + " and " + std::to_string(day.pm) +
                  " lines but the lines hold " + std::to_string(am) + " and " + std::to_string(pm));
    }
    const RemarkRead remark =
        ReadRemark(*sources_.memo, memo_usable_, scan_.memo_blocks, n,
                   GetU32(s + storage::slot::kLink), &day.remark);
    if (Failed(remark.read_error, FileKind::kMemo)) return;
    for (int i = 0; i < remark.block_count; ++i) owners_.push_back({remark.blocks[i], n});
    if (remark.goes_on) Problem(*remark.goes_on);
    if (remark.damaged) {
      facts.remark_damaged = true;
      Problem(remark.damage);
    }
    facts.has_remark = !IsBlank(day.remark);
    scan_.remarks += facts.has_remark;
  }

  void ScanDuplicateDates() {
    std::vector<std::uint32_t> later(kDays, 0);  // date -> its last slot
    for (std::uint32_t n = 1; n <= scan_.slots; ++n) {
      const SlotFacts& f = scan_.slot_facts[n - 1];
      if (f.record && f.date_in_range) later[f.date - quendaro::kFirstDaynum] = n;
    }
    for (std::uint32_t n = 1; n <= scan_.slots; ++n) {
      const SlotFacts& f = scan_.slot_facts[n - 1];
      if (!f.record || !f.date_in_range) continue;
      const std::uint32_t last = later[f.date - quendaro::kFirstDaynum];
      if (last == n) continue;
      Problem(FileKind::kData, SlotPlace(n),
              "the date " + IsoDate(f.date) + " is also in slot " + std::to_string(last));
    }
  }

  // ---- QUENDARO.MEM ---------------------------------------------------------

  void ScanMemoHeader() {
    FileSource& memo = *sources_.memo;
    if (NotAFile(memo, FileKind::kMemo)) return;
    if (!memo.present()) {
      Problem(FileKind::kMemo, "", "the file is missing");
      return;
    }
    std::uint8_t header[storage::kMemoHeaderSize] = {};
    const platform::IoResult got = memo.Read(0, header, sizeof header);
    if (Failed(got.error, FileKind::kMemo)) return;
    if (got.bytes < storage::kMemoHeaderSize) {
      Problem(FileKind::kMemo, Offset(0),
              "the file is shorter than its " + std::to_string(storage::kMemoHeaderSize) +
                  "-byte header");
      return;
    }
    if (GetU16(&header[storage::memo_header::kSignature]) != storage::kMemoSignature) {
      // The blocks may still hold the remarks; they are read all the same.
      Problem(FileKind::kMemo, Offset(storage::memo_header::kSignature),
              "the signature is " + Hex(GetU16(&header[storage::memo_header::kSignature]), 4) +
                  ", not " + Hex(storage::kMemoSignature, 4));
    }
    memo_usable_ = scan_.memo_usable = true;
    const std::uint64_t body = memo.size() - storage::kMemoHeaderSize;
    const std::uint64_t blocks = body / storage::kMemoBlockSize;
    // Block numbers are 32 bits: blocks beyond can never be reached.
    scan_.memo_blocks = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, 0xFFFFFFFEu));
    if (body % storage::kMemoBlockSize != 0) {
      Note(FileKind::kMemo, BlockPlace(scan_.memo_blocks + 1),
           "the file ends in a part of a block");
    }
    // The remarks of every day 1801-2099 fit in far fewer blocks; the calendar
    // refuses a memo file this long (its own blocks are still read here).
    if (blocks > storage::kMostMemoBlocks) {
      Problem(FileKind::kMemo, "",
              "the file holds " + std::to_string(blocks) + " blocks, more than the remarks of "
              "every day 1801-2099 can need (" + std::to_string(storage::kMostMemoBlocks) + ")");
    }
    // The free list is followed until it ends, leaves the file or comes back
    // to a block it has passed: it holds no more blocks than the file does.
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t b = GetU32(&header[storage::memo_header::kFreeList]);
    std::string from = Offset(storage::memo_header::kFreeList);
    while (b != 0) {
      if (b > scan_.memo_blocks) {
        Problem(FileKind::kMemo, from,
                "the free list goes to block " + std::to_string(b) + ", beyond the file");
        break;
      }
      if (!seen.insert(b).second) {
        Problem(FileKind::kMemo, from,
                "the free list comes back to block " + std::to_string(b) + " (a loop)");
        break;
      }
      free_.push_back(b);
      from = BlockPlace(b);
      std::uint8_t next[storage::kMemoNextSize] = {};
      const platform::IoResult read = memo.Read(storage::MemoBlockOffset(b), next, sizeof next);
      if (Failed(read.error, FileKind::kMemo)) return;
      b = GetU32(next + storage::memo_block::kNext);
    }
    scan_.free_blocks = static_cast<std::uint32_t>(free_.size());
    std::sort(free_.begin(), free_.end());
  }

  bool IsFree(std::uint32_t block) const {
    return std::binary_search(free_.begin(), free_.end(), block);
  }

  // Every block in at most one place: one remark or the free list. The
  // remarks' blocks were collected as the slots were read.
  void ScanBlockOwners() {
    if (!memo_usable_) return;
    std::stable_sort(owners_.begin(), owners_.end(),
                     [](const Owner& a, const Owner& b) { return a.block < b.block; });
    for (std::size_t i = 0; i < owners_.size(); ++i) {
      const Owner& o = owners_[i];
      const bool first_claim = i == 0 || owners_[i - 1].block != o.block;
      if (IsFree(o.block)) {
        Problem(FileKind::kMemo, BlockPlace(o.block),
                "the block is on the free list and in the remark of slot " +
                    std::to_string(o.slot));
      } else if (!first_claim) {
        Problem(FileKind::kMemo, BlockPlace(o.block),
                "the block is in the remarks of slot " + std::to_string(owners_[i - 1].slot) +
                    " and slot " + std::to_string(o.slot));
      } else {
        ++scan_.remark_blocks;
      }
    }
    // The blocks in no remark and not on the free list, and the first of them.
    std::uint64_t placed = 0;
    std::uint32_t first_leftover = 0;
    std::uint32_t expect = 1;
    std::size_t f = 0;
    std::size_t o = 0;
    while (f < free_.size() || o < owners_.size()) {
      std::uint32_t b;
      if (o >= owners_.size() || (f < free_.size() && free_[f] <= owners_[o].block)) {
        b = free_[f++];
      } else {
        b = owners_[o++].block;
      }
      if (b < expect) continue;  // the same block again
      if (b > expect && first_leftover == 0) first_leftover = expect;
      ++placed;
      expect = b + 1;
    }
    if (first_leftover == 0 && expect <= scan_.memo_blocks) first_leftover = expect;
    const std::uint64_t leftover = scan_.memo_blocks - placed;
    if (leftover > 0) {
      Note(FileKind::kMemo, BlockPlace(first_leftover),
           std::to_string(leftover) + (leftover == 1 ? " block is" : " blocks are") +
               " in no remark and not on the free list (a save cut short)");
    }
    owners_.clear();
    owners_.shrink_to_fit();
  }

  // ---- QUENDARO.K01 ---------------------------------------------------------

  bool ReadKeyBlock(std::uint32_t block, storage::KeyBlock* bytes) {
    const platform::IoResult got = sources_.key->Read(
        std::uint64_t{block} * storage::kKeyBlockSize, bytes->data(), storage::kKeyBlockSize);
    if (Failed(got.error, FileKind::kKey)) return false;
    return got.bytes == storage::kKeyBlockSize;
  }

  void ScanKey() {
    FileSource& key = *sources_.key;
    if (NotAFile(key, FileKind::kKey)) return;
    if (!key.present()) {
      Problem(FileKind::kKey, "", "the file is missing (the calendar rebuilds it at start)");
      return;
    }
    const std::uint64_t blocks = key.size() / storage::kKeyBlockSize;
    if (blocks > std::uint64_t{kMostKeyBlocks} + 1) {
      Problem(FileKind::kKey, "",
              "the file holds " + std::to_string(blocks) + " blocks, more than a key of every day "
              "1801-2099 can need (" + std::to_string(kMostKeyBlocks) + "); it is not read");
      return;
    }
    const storage::KeyBlockReader read = [this](std::uint32_t block, storage::KeyBlock* bytes) {
      return ReadKeyBlock(block, bytes);
    };
    const std::vector<storage::KeyProblem> problems = storage::CheckKeyBlocks(key.size(), read);
    for (const storage::KeyProblem& p : problems) {
      Problem(FileKind::kKey, "block " + std::to_string(p.block), p.what);
    }
    if (!problems.empty() || !scan_.read_error.ok()) return;
    storage::KeyNode header;
    if (!ReadKeyBlock(0, &header.bytes())) return;
    scan_.key_blocks = GetU32(&header.bytes()[storage::key_header::kBlockCount]);
    key_sound_ = true;
    keyed_.assign(kDays, 0);
    // The tree is sound: walk its leaves from the leftmost one.
    std::uint32_t b = GetU32(&header.bytes()[storage::key_header::kRootBlock]);
    const int depth = GetU16(&header.bytes()[storage::key_header::kDepth]);
    storage::KeyNode node;
    for (int level = 1; level < depth; ++level) {
      if (!ReadKeyBlock(b, &node.bytes())) return;
      b = node.pointer(0);
    }
    for (std::uint32_t steps = 0; b != 0 && steps < scan_.key_blocks; ++steps) {
      if (!ReadKeyBlock(b, &node.bytes())) return;
      for (int e = 0; e < node.count(); ++e) {
        KeyEntry(storage::DateOfKeyValue(node.value(e)), node.pointer(e), b);
        ++scan_.key_entries;
      }
      b = node.next();
    }
    for (std::uint32_t n = 1; n <= scan_.slots; ++n) {
      const SlotFacts& f = scan_.slot_facts[n - 1];
      if (!f.record) continue;
      if (f.key_entries > 1) {
        Problem(FileKind::kData, SlotPlace(n),
                "the record has " + std::to_string(f.key_entries) + " key entries");
      } else if (f.key_entries == 0) {
        Problem(FileKind::kData, SlotPlace(n),
                "the record of " + IsoDate(f.date) + " has no key entry");
      }
    }
  }

  void KeyEntry(std::int32_t date, std::uint32_t slot, std::uint32_t block) {
    const std::string where = "block " + std::to_string(block);
    if (slot == 0 || slot > scan_.slots || !scan_.slot_facts[slot - 1].record) {
      Problem(FileKind::kKey, where,
              "the entry for " + IsoDate(date) + " names slot " + std::to_string(slot) +
                  ", which holds no record");
      return;
    }
    SlotFacts& f = scan_.slot_facts[slot - 1];
    if (f.key_entries < 255) ++f.key_entries;
    if (f.date != date) {
      Problem(FileKind::kKey, where,
              "the entry for " + IsoDate(date) + " names slot " + std::to_string(slot) +
                  ", which holds " + IsoDate(f.date));
      return;
    }
    if (InRange(date)) keyed_[date - quendaro::kFirstDaynum] = slot;
  }

  // ---- What a sound set keeps -----------------------------------------------

  void ChooseKept() {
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

  struct Owner {
    std::uint32_t block;
    std::uint32_t slot;
  };

  SetSources sources_;
  const FindingListener& listener_;
  Scan scan_;
  bool memo_usable_ = false;
  bool key_sound_ = false;
  std::uint32_t zero_from_ = 0;  // the first of a run of zero slots
  std::uint32_t zero_run_ = 0;
  std::vector<std::uint32_t> free_;   // the free list's blocks, sorted
  std::vector<Owner> owners_;         // (block, slot) of every remark's blocks
  std::vector<std::uint32_t> keyed_;  // date -> the slot the key names for it, when it holds it
};

}  // namespace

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
  for (std::int32_t date = first; date <= last; ++date) {
    const std::uint32_t n = scan.kept[date - quendaro::kFirstDaynum];
    if (n == 0) continue;
    const platform::IoResult got = scan.sources.data->Read(
        storage::SlotOffset(storage::kDataOffset, n), slot, sizeof slot);
    if (!got.ok()) return got.error;
    if (got.bytes < sizeof slot) std::fill(slot + got.bytes, slot + sizeof slot, 0);
    Day day = DayOfSlot(slot);
    const RemarkRead remark = ReadRemark(*scan.sources.memo, scan.memo_usable, scan.memo_blocks, n,
                                         GetU32(slot + storage::slot::kLink), &day.remark);
    if (!remark.read_error.ok()) return remark.read_error;
    // A file changed since the scan: the slot no longer holds the day.
    if (day.date != date) continue;
    const std::string place = "slot " + std::to_string(n) + " (" + IsoDate(date) + ")";
    if (remark.damaged && change) {
      std::string kept = day.remark;
      while (!kept.empty() && kept.back() == ' ') kept.pop_back();
      change(place + ": the remark's chain is broken (" + remark.damage.what + "); " +
             std::to_string(kept.size()) + " readable characters are kept");
    }
    const int am = CountMorning(day);
    const int pm = CountAfternoon(day);
    if ((am != day.am || pm != day.pm) && change) {
      change(place + ": the counters become " + std::to_string(am) + " and " +
             std::to_string(pm) + " (were " + std::to_string(day.am) + " and " +
             std::to_string(day.pm) + ")");
    }
    if (!visit(day)) break;
  }
  return {};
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
