#pragma once
// The byte layout of QUENDARO.DAT: an 85-byte header, a copy of the file's
// declaration (field, key, picture and array descriptors), then one record
// slot of fixed length per record, numbered from 1 in the order of addition.
// Integers are little-endian; texts are space-padded and unterminated.
//
// File:
//   OFFSET       SIZE                 CONTENT
//   0            85                   header
//   85           27 x 5 fields        field descriptors
//   220          19 + 6 x 1 component key descriptor of APP:DATE_KEY
//   245          (none)               picture descriptors
//   245          10 x 2 arrays        array descriptors
//   265          827 x slot count     record slots: slot n at 265 + (n - 1) x 827
//
// Header:
//   OFFSET SIZE FIELD                VALUE IN THIS SYSTEM'S FILE
//   0      u16  signature            0x3343
//   2      u16  attributes           0x0088: 0x08 has a memo file, 0x80 may be created
//   4      u8   key count            1
//   5      u32  slot count           records added (= highest slot number used)
//   9      u32  deleted count        0
//   13     u16  field count          5
//   15     u16  picture count        0
//   17     u16  array count          2
//   19     u16  slot length          827: 5-byte slot header + 822-byte record
//   21     u32  data offset          265
//   25     u32  highest slot in use  slot count
//   29     u32  lowest slot in use   1 once a record exists, else 0
//   33     u32  first free slot      0
//   37     12   record name          "DAILY" and spaces
//   49     12   memo name            "COMMENTS" and spaces
//   61     3    file prefix          "APP"
//   64     3    record prefix        spaces
//   67     u16  memo length          375
//   69     u16  memo width           0
//   71     u32  reserved             0
//   75     s32  change time          clock time of the last create, add or rewrite
//   79     s32  change date          day number of the same
//   83     u16  header checksum      0 (only password-protected files use it)
//
// Field descriptor (27 bytes): u8 type (1 long, 3 text, 5 byte, 7 group),
// 16 name (with prefix; spaces for the unnamed group), u16 offset in the
// record, u16 length of one element, u8 decimal size, u8 decimal places,
// u16 array number (1-based, 0: none), u16 picture number (0: none).
//
// Key descriptor (19 bytes + 6 per component): u8 components, 16 name, u8 key
// flags (0x40: all-zero keys get an entry too), u8 key length; per component
// u8 field type, u16 field number, u16 element offset, u8 element length.
//
// Array descriptor (6 bytes + 4 per dimension): u16 own dimensions, u16
// dimensions, u16 span; per dimension u16 maximum index, u16 distance.
//
// Record slot (827 bytes):
//   OFFSET SIZE FIELD   MEANING
//   0      u8   status  0x01 written by an addition, | 0x04 by every rewrite (0x05);
//                       0x10 deleted, 0x40 held (never written by this system)
//   1      u32  link    first memo block of the record's remark, 0 when empty
//   5      822  record  DAILY (the record's fields below)

#include <cstddef>
#include <cstdint>

namespace storage {

// The day's record DAILY: the date, 48 half-hour appointment lines of 17
// characters from 12:00AM, and the two counters; its remark of 375
// characters is kept in the memo file.
inline constexpr int kSlotsPerDay = 48;
inline constexpr int kLineLength = 17;
inline constexpr int kRemarkLength = 375;
inline constexpr int kRecordLength = 822;

inline constexpr std::size_t kDataHeaderSize = 85;
inline constexpr std::size_t kFieldDescriptorSize = 27;
inline constexpr std::size_t kKeyDescriptorSize = 19 + 6;
inline constexpr std::size_t kArrayDescriptorSize = 6 + 4;
inline constexpr std::uint16_t kFieldCount = 5;
inline constexpr std::uint16_t kArrayCount = 2;
inline constexpr std::size_t kDescriptorsSize =
    kFieldCount * kFieldDescriptorSize + kKeyDescriptorSize + kArrayCount * kArrayDescriptorSize;
static_assert(kDescriptorsSize == 180);
inline constexpr std::uint32_t kDataOffset = kDataHeaderSize + kDescriptorsSize;
static_assert(kDataOffset == 265);

inline constexpr std::size_t kSlotHeaderSize = 5;
inline constexpr std::uint16_t kSlotLength = kSlotHeaderSize + kRecordLength;
static_assert(kSlotLength == 827);

// The most slots a data file of this system can hold: one record per date,
// and the dates run from 1 January 1801 (day 4) to 31 December 2099 (day
// 109211). Slots are never deleted or reused, and every addition is of a date
// that had no record.
inline constexpr std::uint32_t kMostSlots = 109211 - 4 + 1;

inline constexpr std::uint16_t kDataSignature = 0x3343;
inline constexpr std::uint16_t kAttributeMemo = 0x08;
inline constexpr std::uint16_t kAttributeCreate = 0x80;
inline constexpr std::uint16_t kAttributes = kAttributeMemo | kAttributeCreate;
inline constexpr std::uint8_t kKeyCount = 1;

inline constexpr std::uint8_t kSlotAdded = 0x01;
inline constexpr std::uint8_t kSlotRewritten = 0x04;
inline constexpr std::uint8_t kSlotDeleted = 0x10;
inline constexpr std::uint8_t kSlotHeld = 0x40;

namespace data_header {
inline constexpr std::size_t kSignature = 0;
inline constexpr std::size_t kAttributes = 2;
inline constexpr std::size_t kKeyCount = 4;
inline constexpr std::size_t kSlotCount = 5;
inline constexpr std::size_t kDeletedCount = 9;
inline constexpr std::size_t kFieldCount = 13;
inline constexpr std::size_t kPictureCount = 15;
inline constexpr std::size_t kArrayCount = 17;
inline constexpr std::size_t kSlotLength = 19;
inline constexpr std::size_t kDataOffset = 21;
inline constexpr std::size_t kHighestSlot = 25;
inline constexpr std::size_t kLowestSlot = 29;
inline constexpr std::size_t kFirstFreeSlot = 33;
inline constexpr std::size_t kRecordName = 37;
inline constexpr std::size_t kMemoName = 49;
inline constexpr std::size_t kFilePrefix = 61;
inline constexpr std::size_t kRecordPrefix = 64;
inline constexpr std::size_t kMemoLength = 67;
inline constexpr std::size_t kMemoWidth = 69;
inline constexpr std::size_t kReserved = 71;
inline constexpr std::size_t kChangeTime = 75;
inline constexpr std::size_t kChangeDate = 79;
inline constexpr std::size_t kChecksum = 83;
}  // namespace data_header

namespace slot {
inline constexpr std::size_t kStatus = 0;
inline constexpr std::size_t kLink = 1;
inline constexpr std::size_t kRecord = kSlotHeaderSize;
}  // namespace slot

// The fields of DAILY within the record.
namespace record {
inline constexpr std::size_t kDate = 0;
inline constexpr std::size_t kAppointments = 4;
inline constexpr std::size_t kAm = kAppointments + kSlotsPerDay * kLineLength;
inline constexpr std::size_t kPm = kAm + 1;
static_assert(kAm == 820 && kPm + 1 == kRecordLength);
}  // namespace record

// The file offset of slot n (n >= 1) in a file whose slots start at `data_offset`.
constexpr std::uint64_t SlotOffset(std::uint32_t data_offset, std::uint32_t n) {
  return data_offset + std::uint64_t{n - 1} * kSlotLength;
}

}  // namespace storage
