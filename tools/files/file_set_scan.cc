#include "tools/files/file_set_scan.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/file_services_fake.h"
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

// Pads with zeros to `digits` and never cuts: 5 with two digits gives "0x05". Eight digits, the
// prefix and the final zero take 11 characters of the buffer.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// The header's text fields have a fixed width and need not end in a zero byte, so the length is
// passed in and all the bytes are shown.
std::string Quoted(const std::uint8_t* bytes, std::size_t size) {
  return "\"" + std::string(reinterpret_cast<const char*>(bytes), size) + "\"";
}

// The first 265 bytes of an empty data file as this system creates it: the
// header fields that do not change, and the declaration copy.
const Bytes& DeclarationImage() {
  // Built once, at the first call, by letting the storage layer create a data file on a disk in
  // memory and taking its bytes. The scan thus compares with what DataFile really writes, and a
  // change of the declaration there needs no second change here.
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

// Which remark (slot) or the free list holds each memo block.
constexpr std::uint32_t kNobody = 0;
constexpr std::uint32_t kFreeList = 0xFFFFFFFF;

class Scanner {
 public:
  explicit Scanner(const FileSetImage& image) : image_(image) {}

  Scan Run() {
    ScanMemoHeader();
    ScanData();
    ScanLeftoverBlocks();
    ScanKey();
    return std::move(scan_);
  }

 private:
  void Problem(FileKind file, std::string where, std::string what) {
    scan_.problems.push_back({file, std::move(where), std::move(what)});
  }
  void Note(FileKind file, std::string where, std::string what) {
    scan_.notes.push_back({file, std::move(where), std::move(what)});
  }
  static std::string SlotPlace(std::uint32_t n) {
    return "offset " + std::to_string(storage::SlotOffset(storage::kDataOffset, n)) + " (slot " +
           std::to_string(n) + ")";
  }
  static std::string BlockPlace(std::uint32_t b) {
    return "block " + std::to_string(b) + " (offset " +
           std::to_string(storage::MemoBlockOffset(b)) + ")";
  }

  // ---- QUENDARO.DAT ---------------------------------------------------------

  // The header's fields against the declaration; the slot count it gives, or
  // nothing when the header cannot be used.
  std::optional<std::uint32_t> ScanDataHeader() {
    const Bytes& d = image_.data.bytes;
    const Bytes& t = DeclarationImage();
    namespace h = storage::data_header;
    if (d.size() < storage::kDataHeaderSize) {
      Problem(FileKind::kData, "offset 0", "the file is shorter than its 85-byte header");
      return std::nullopt;
    }
    if (GetU16(&d[h::kSignature]) != storage::kDataSignature) {
      Problem(FileKind::kData, "offset 0",
              "the signature is " + Hex(GetU16(&d[h::kSignature]), 4) + ", not 0x3343");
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
    for (const Field& f : kFixed) {
      if (std::equal(&d[f.offset], &d[f.offset] + f.size, &t[f.offset])) continue;
      std::string said;
      if (f.size == 1) said = std::to_string(d[f.offset]);
      if (f.size == 2) said = std::to_string(GetU16(&d[f.offset]));
      if (f.size == 4) said = std::to_string(GetU32(&d[f.offset]));
      if (f.size > 4) said = Quoted(&d[f.offset], f.size);
      std::string want;
      if (f.size == 1) want = std::to_string(t[f.offset]);
      if (f.size == 2) want = std::to_string(GetU16(&t[f.offset]));
      if (f.size == 4) want = std::to_string(GetU32(&t[f.offset]));
      if (f.size > 4) want = Quoted(&t[f.offset], f.size);
      Problem(FileKind::kData, "offset " + std::to_string(f.offset),
              std::string("the header's ") + f.name + " is " + said + ", not " + want);
    }
    const std::uint32_t count = GetU32(&d[h::kSlotCount]);
    const std::uint32_t highest = GetU32(&d[h::kHighestSlot]);
    const std::uint32_t lowest = GetU32(&d[h::kLowestSlot]);
    if (highest != count) {
      Problem(FileKind::kData, "offset " + std::to_string(h::kHighestSlot),
              "the highest slot in use is " + std::to_string(highest) + ", not the slot count " +
                  std::to_string(count));
    }
    const std::uint32_t want_lowest = count > 0 ? 1 : 0;
    if (lowest != want_lowest) {
      Problem(FileKind::kData, "offset " + std::to_string(h::kLowestSlot),
              "the lowest slot in use is " + std::to_string(lowest) + ", not " +
                  std::to_string(want_lowest));
    }
    return count;
  }

  void ScanData() {
    if (!image_.data.present) {
      Problem(FileKind::kData, "", "the file is missing");
      return;
    }
    const Bytes& d = image_.data.bytes;
    const std::optional<std::uint32_t> counted = ScanDataHeader();
    const Bytes& t = DeclarationImage();
    if (d.size() >= storage::kDataHeaderSize) {
      const std::size_t end = std::min<std::size_t>(d.size(), storage::kDataOffset);
      for (std::size_t i = storage::kDataHeaderSize; i < end; ++i) {
        if (d[i] == t[i]) continue;
        Problem(FileKind::kData, "offset " + std::to_string(i),
                "the declaration copy differs from this system's declaration");
        break;
      }
      if (d.size() < storage::kDataOffset) {
        Problem(FileKind::kData, "offset " + std::to_string(d.size()),
                "the file ends inside the declaration copy");
      }
    }
    // Slots are read where this system puts them, whatever a damaged header says.
    const std::uint64_t body =
        d.size() > storage::kDataOffset ? d.size() - storage::kDataOffset : 0;
    const auto whole = static_cast<std::uint32_t>(body / storage::kSlotLength);
    std::uint32_t slots = whole;
    if (counted) {
      if (*counted > whole) {
        Problem(FileKind::kData, SlotPlace(whole + 1),
                "the header counts " + std::to_string(*counted) + " slots but the file holds " +
                    std::to_string(whole) + " whole slots");
      } else {
        slots = *counted;
        const std::uint64_t extra = body - std::uint64_t{slots} * storage::kSlotLength;
        if (extra > 0) {
          Note(
              FileKind::kData, SlotPlace(slots + 1),
              std::to_string(extra) + " bytes after the last counted slot (an addition cut short)");
        }
      }
    } else if (body % storage::kSlotLength != 0) {
      Problem(FileKind::kData, SlotPlace(whole + 1), "the file ends inside a slot");
    }
    scan_.slots = slots;
    for (std::uint32_t n = 1; n <= slots; ++n) ScanSlot(n);
    ScanDuplicateDates();
  }

  void ScanSlot(std::uint32_t n) {
    const std::uint8_t* s = &image_.data.bytes[storage::SlotOffset(storage::kDataOffset, n)];
    const std::uint8_t status = s[storage::slot::kStatus];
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
    SlotRecord record;
    record.slot = n;
    record.status = status;
    const std::uint8_t* r = s + storage::slot::kRecord;
    Day& day = record.day;
    day = BlankDay(static_cast<std::int32_t>(GetU32(r)));
    for (int i = 0; i < storage::kSlotsPerDay; ++i) {
      day.lines[i].assign(reinterpret_cast<const char*>(r + 4 + i * storage::kLineLength),
                          storage::kLineLength);
    }
    day.am = r[820];
    day.pm = r[821];
    if (day.date < quendaro::kFirstDaynum || day.date > quendaro::kLastDaynum) {
      record.date_in_range = false;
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
    ReadRemark(GetU32(s + storage::slot::kLink), &record);
    scan_.records.push_back(std::move(record));
  }

  void ScanDuplicateDates() {
    std::map<std::int32_t, std::uint32_t> later;  // date -> its last slot
    for (const SlotRecord& r : scan_.records) later[r.day.date] = r.slot;
    for (const SlotRecord& r : scan_.records) {
      const std::uint32_t last = later[r.day.date];
      if (last == r.slot) continue;
      Problem(FileKind::kData, SlotPlace(r.slot),
              "the date " + IsoDate(r.day.date) + " is also in slot " + std::to_string(last));
    }
  }

  // ---- QUENDARO.MEM ---------------------------------------------------------

  void ScanMemoHeader() {
    if (!image_.memo.present) {
      Problem(FileKind::kMemo, "", "the file is missing");
      return;
    }
    const Bytes& m = image_.memo.bytes;
    if (m.size() < storage::kMemoHeaderSize) {
      Problem(FileKind::kMemo, "offset 0", "the file is shorter than its 6-byte header");
      return;
    }
    if (GetU16(&m[storage::memo_header::kSignature]) != storage::kMemoSignature) {
      // The blocks may still hold the remarks; they are read all the same.
      Problem(FileKind::kMemo, "offset 0",
              "the signature is " + Hex(GetU16(&m[0]), 4) + ", not 0x334D");
    }
    memo_usable_ = true;
    const std::uint64_t body = m.size() - storage::kMemoHeaderSize;
    blocks_ = static_cast<std::uint32_t>(body / storage::kMemoBlockSize);
    scan_.memo_blocks = blocks_;
    if (body % storage::kMemoBlockSize != 0) {
      Note(FileKind::kMemo, BlockPlace(blocks_ + 1), "the file ends in a part of a block");
    }
    owner_.assign(std::size_t{blocks_} + 1, kNobody);
    std::uint32_t b = GetU32(&m[storage::memo_header::kFreeList]);
    std::string from = "offset 2";
    while (b != 0) {
      if (b > blocks_) {
        Problem(FileKind::kMemo, from,
                "the free list goes to block " + std::to_string(b) + ", beyond the file");
        break;
      }
      if (owner_[b] != kNobody) {
        Problem(FileKind::kMemo, from,
                "the free list comes back to block " + std::to_string(b) + " (a loop)");
        break;
      }
      owner_[b] = kFreeList;
      ++scan_.free_blocks;
      from = BlockPlace(b);
      b = GetU32(&m[storage::MemoBlockOffset(b)]);
    }
  }

  // Follows a record's chain as the calendar reads it: at most as many
  // blocks as 375 characters need, each one checked before it is used.
  void ReadRemark(std::uint32_t first, SlotRecord* record) {
    if (first == 0) return;
    const std::string slot_place = SlotPlace(record->slot);
    auto broken = [&](const std::string& where, const std::string& what) {
      record->remark_damaged = true;
      record->remark_damage = what;
      Problem(FileKind::kMemo, where, what);
    };
    if (!memo_usable_) {
      broken("", "the remark of slot " + std::to_string(record->slot) + " cannot be read");
      return;
    }
    const Bytes& m = image_.memo.bytes;
    std::size_t filled = 0;
    std::uint32_t b = first;
    std::string from = "slot " + std::to_string(record->slot);
    while (true) {
      if (b == 0 || b > blocks_) {
        broken(BlockPlace(b), "the remark of slot " + std::to_string(record->slot) + " goes from " +
                                  from + " to block " + std::to_string(b) +
                                  ", which the file does not hold");
        return;
      }
      const std::uint32_t owner = owner_[b];
      if (owner == record->slot) {
        broken(BlockPlace(b), "the remark of slot " + std::to_string(record->slot) +
                                  " comes back to block " + std::to_string(b) + " (a loop)");
        return;
      }
      if (owner == kFreeList) {
        Problem(FileKind::kMemo, BlockPlace(b),
                "the block is on the free list and in the remark of slot " +
                    std::to_string(record->slot));
      } else if (owner != kNobody) {
        Problem(FileKind::kMemo, BlockPlace(b),
                "the block is in the remarks of slot " + std::to_string(owner) + " and slot " +
                    std::to_string(record->slot));
      } else {
        ++scan_.remark_blocks;
      }
      owner_[b] = record->slot;
      const std::uint8_t* block = &m[storage::MemoBlockOffset(b)];
      const std::uint32_t next = GetU32(block);
      const std::uint8_t* text = block + storage::kMemoNextSize;
      std::size_t length = storage::kMemoTextSize;
      while (length > 0 && text[length - 1] == 0) --length;
      const std::size_t missing = storage::kRemarkLength - filled;
      const std::size_t take = std::min(missing, storage::kMemoTextSize);
      for (std::size_t i = 0; i < take; ++i) {
        record->day.remark[filled + i] = i < length ? static_cast<char>(text[i]) : ' ';
      }
      filled += take;
      // The calendar reads on while the chain goes on; a chain that goes on
      // after the text has ended is damage all the same.
      if (next != 0 && (missing <= storage::kMemoTextSize || length < storage::kMemoTextSize)) {
        Problem(FileKind::kMemo, BlockPlace(b),
                "the remark of slot " + std::to_string(record->slot) +
                    " ends in this block but its chain goes on to block " + std::to_string(next));
      }
      if (missing <= storage::kMemoTextSize || next == 0) return;
      from = "block " + std::to_string(b);
      b = next;
    }
  }

  void ScanLeftoverBlocks() {
    if (!memo_usable_) return;
    std::uint32_t leftover = 0;
    std::uint32_t first = 0;
    for (std::uint32_t b = 1; b <= blocks_; ++b) {
      if (owner_[b] != kNobody) continue;
      if (leftover++ == 0) first = b;
    }
    if (leftover > 0) {
      Note(FileKind::kMemo, BlockPlace(first),
           std::to_string(leftover) + (leftover == 1 ? " block is" : " blocks are") +
               " in no remark and not on the free list (a save cut short)");
    }
  }

  // ---- QUENDARO.K01 ---------------------------------------------------------

  void ScanKey() {
    if (!image_.key.present) {
      Problem(FileKind::kKey, "", "the file is missing (the calendar rebuilds it at start)");
      return;
    }
    const Bytes& k = image_.key.bytes;
    const std::vector<storage::KeyProblem> problems = storage::CheckKeyImage(k);
    for (const storage::KeyProblem& p : problems) {
      Problem(FileKind::kKey, "block " + std::to_string(p.block), p.what);
    }
    if (!problems.empty()) return;
    scan_.key_blocks = GetU32(&k[storage::key_header::kBlockCount]);
    // The tree is sound: walk its leaves from the leftmost one.
    std::uint32_t b = GetU32(&k[storage::key_header::kRootBlock]);
    const int depth = GetU16(&k[storage::key_header::kDepth]);
    for (int level = 1; level < depth; ++level) b = Node(b).pointer(0);
    std::map<std::uint32_t, std::vector<std::pair<std::int32_t, std::uint32_t>>> by_slot;
    for (std::uint32_t steps = 0; b != 0 && steps < scan_.key_blocks; ++steps) {
      const storage::KeyNode node = Node(b);
      for (int e = 0; e < node.count(); ++e) {
        by_slot[node.pointer(e)].push_back({storage::DateOfKeyValue(node.value(e)), b});
        ++scan_.key_entries;
      }
      b = node.next();
    }
    std::map<std::uint32_t, const SlotRecord*> live;
    for (const SlotRecord& r : scan_.records) live[r.slot] = &r;
    for (const auto& [slot, entries] : by_slot) {
      const auto found = live.find(slot);
      for (const auto& [date, block] : entries) {
        const std::string where = "block " + std::to_string(block);
        if (found == live.end()) {
          Problem(FileKind::kKey, where,
                  "the entry for " + IsoDate(date) + " names slot " + std::to_string(slot) +
                      ", which holds no record");
        } else if (found->second->day.date != date) {
          Problem(FileKind::kKey, where,
                  "the entry for " + IsoDate(date) + " names slot " + std::to_string(slot) +
                      ", which holds " + IsoDate(found->second->day.date));
        }
      }
      if (found != live.end() && entries.size() > 1) {
        Problem(FileKind::kData, SlotPlace(slot),
                "the record has " + std::to_string(entries.size()) + " key entries");
      }
    }
    for (const SlotRecord& r : scan_.records) {
      if (by_slot.count(r.slot)) continue;
      Problem(FileKind::kData, SlotPlace(r.slot),
              "the record of " + IsoDate(r.day.date) + " has no key entry");
    }
  }

  storage::KeyNode Node(std::uint32_t block) const {
    storage::KeyNode node;
    const std::size_t at = std::size_t{block} * storage::kKeyBlockSize;
    if (block != 0 && at + storage::kKeyBlockSize <= image_.key.bytes.size()) {
      std::copy_n(&image_.key.bytes[at], storage::kKeyBlockSize, node.bytes().begin());
    }
    return node;
  }

  const FileSetImage& image_;
  Scan scan_;
  bool memo_usable_ = false;
  std::uint32_t blocks_ = 0;
  std::vector<std::uint32_t> owner_;
};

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

}  // namespace

// A finding about a whole file has no place and reads like "QUENDARO.MEM: the file is missing";
// with a place it reads like "QUENDARO.K01 block 3: ..." followed by what was found.
std::string FindingText(const Finding& finding) {
  std::string text = FileName(finding.file);
  if (!finding.where.empty()) text += " " + finding.where;
  return text + ": " + finding.what;
}

Scan ScanFileSet(const FileSetImage& image) { return Scanner(image).Run(); }

std::vector<Day> SoundDays(const Scan& scan, std::vector<std::string>* changes) {
  std::map<std::int32_t, const SlotRecord*> by_date;
  for (const SlotRecord& r : scan.records) {
    const std::string slot = "slot " + std::to_string(r.slot);
    if (!r.date_in_range) {
      changes->push_back(slot + ": the record dated day number " + std::to_string(r.day.date) +
                         " is left out; no calendar day has that number");
      continue;
    }
    auto [at, fresh] = by_date.try_emplace(r.day.date, &r);
    if (!fresh) {
      changes->push_back("slot " + std::to_string(at->second->slot) + ": the earlier copy of " +
                         IsoDate(r.day.date) + " is left out; the one in " + slot + " is kept");
      at->second = &r;
    }
  }
  std::vector<Day> days;
  days.reserve(by_date.size());
  for (const auto& [date, r] : by_date) {
    const std::string slot = "slot " + std::to_string(r->slot) + " (" + IsoDate(date) + ")";
    if (r->remark_damaged) {
      std::string kept = r->day.remark;
      while (!kept.empty() && kept.back() == ' ') kept.pop_back();
      changes->push_back(slot + ": the remark's chain is broken (" + r->remark_damage + "); " +
                         std::to_string(kept.size()) + " readable characters are kept");
    }
    const int am = CountMorning(r->day);
    const int pm = CountAfternoon(r->day);
    if (am != r->day.am || pm != r->day.pm) {
      changes->push_back(slot + ": the counters become " + std::to_string(am) + " and " +
                         std::to_string(pm) + " (were " + std::to_string(r->day.am) + " and " +
                         std::to_string(r->day.pm) + ")");
    }
    days.push_back(r->day);
  }
  return days;
}

std::string ScanSummary(const Scan& scan) {
  auto count = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::size_t remarks = 0;
  for (const SlotRecord& r : scan.records) remarks += !IsBlank(r.day.remark);
  std::string text =
      count(scan.records.size(), "day", "days") + " in " + count(scan.slots, "slot", "slots") +
      ", " + count(remarks, "remark", "remarks") + " in " + std::to_string(scan.remark_blocks) +
      " of " + count(scan.memo_blocks, "memo block", "memo blocks") + " (" +
      std::to_string(scan.free_blocks) + " free), " +
      count(scan.key_entries, "key entry", "key entries") + " in " +
      count(scan.key_blocks, "block", "blocks");
  for (const Finding& note : scan.notes) text += "; " + FindingText(note);
  return text;
}

}  // namespace tools
