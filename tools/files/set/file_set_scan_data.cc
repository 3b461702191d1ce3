// The streaming scan of a file set: QUENDARO.DAT, its header and slots.
#include "tools/files/set/file_set_scan_parts.h"

#include <algorithm>
#include <optional>

#include "shell/values.h"
#include "storage/byte_coding.h"
#include "storage/data_format.h"
#include "storage/memo_format.h"

namespace tools {
namespace scan_parts {

// The header's fields against the declaration; the slot count it gives, or
// nothing when the header cannot be used.
std::optional<std::uint32_t> Scanner::ScanDataHeader(const Bytes& d) {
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

void Scanner::ScanData() {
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

void Scanner::EndZeroRun() {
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

void Scanner::ScanSlot(std::uint32_t n, const std::uint8_t* s) {
  SlotFacts& facts = scan_.slot_facts[n - 1];
  const std::uint8_t status = s[storage::slot::kStatus];
  facts.status = status;
  // Made only for a problem: most slots have none.
  const auto place = [n] { return SlotPlace(n); };
  if (status & storage::kSlotDeleted) {
    Problem(FileKind::kData, place(),
            "the slot is marked deleted (status " + Hex(status, 2) +
                "), which this system never does");
    return;
  }
  if (!(status & storage::kSlotAdded)) {
    Problem(FileKind::kData, place(), "status " + Hex(status, 2) + " is not a record's");
    return;
  }
  if (status != storage::kSlotAdded &&
      status != (storage::kSlotAdded | storage::kSlotRewritten)) {
    Problem(FileKind::kData, place(), "status " + Hex(status, 2) + " is not 0x01 or 0x05");
  }
  Day& day = day_;
  DayOfSlot(s, &day);
  facts.record = true;
  facts.date = day.date;
  facts.date_in_range = InRange(day.date);
  ++scan_.records;
  if (!facts.date_in_range) {
    Problem(FileKind::kData, place(),
            "the date is day number " + std::to_string(day.date) + ", outside 1801-2099");
  }
  const int am = CountMorning(day);
  const int pm = CountAfternoon(day);
  if (am != day.am || pm != day.pm) {
    Problem(FileKind::kData, place(),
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
  if (records_) records_({n, &day, am, pm, remark.damaged ? &remark.damage.what : nullptr});
}

void Scanner::ScanDuplicateDates() {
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

}  // namespace scan_parts
}  // namespace tools
