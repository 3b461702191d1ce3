#include "storage/data_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "shell/error_codes.h"
#include "shell/values.h"
#include "storage/byte_coding.h"
#include "storage/file_create.h"
#include "storage/key_format.h"

namespace storage {

namespace {

// Slots read at once by the walks over the whole file (about 52 KiB).
constexpr std::uint32_t kSlotsPerRead = 64;

void PutText(std::uint8_t* p, std::string_view text, std::size_t length) {
  std::memset(p, ' ', length);
  std::memcpy(p, text.data(), std::min(text.size(), length));
}

void PutField(std::uint8_t* p, std::uint8_t type, std::string_view name, std::uint16_t offset,
              std::uint16_t length, std::uint16_t array) {
  p[0] = type;
  PutText(p + 1, name, 16);
  PutU16(p + 17, offset);
  PutU16(p + 19, length);
  p[21] = 0;  // decimal size
  p[22] = 0;  // decimal places
  PutU16(p + 23, array);
  PutU16(p + 25, 0);  // no picture
}

void PutArray(std::uint8_t* p, std::uint16_t own, std::uint16_t span) {
  PutU16(p, own);
  PutU16(p + 2, 1);  // one dimension
  PutU16(p + 4, span);
  PutU16(p + 6, kSlotsPerDay);
  PutU16(p + 8, kLineLength);
}

// The declaration of the appointment file as the data file carries it.
std::array<std::uint8_t, kDescriptorsSize> Descriptors() {
  constexpr std::uint8_t kLong = 1, kText = 3, kByte = 5, kGroup = 7;
  std::array<std::uint8_t, kDescriptorsSize> bytes{};
  std::uint8_t* p = bytes.data();
  PutField(p, kLong, "APP:DATE", record::kDate, 4, 0);
  PutField(p += kFieldDescriptorSize, kGroup, "", record::kAppointments, kLineLength, 1);
  PutField(p += kFieldDescriptorSize, kText, "APP:APPOINTMENT", record::kAppointments, kLineLength,
           2);
  PutField(p += kFieldDescriptorSize, kByte, "APP:AM", record::kAm, 1, 0);
  PutField(p += kFieldDescriptorSize, kByte, "APP:PM", record::kPm, 1, 0);
  p += kFieldDescriptorSize;
  p[0] = 1;  // components
  PutText(p + 1, "APP:DATE_KEY", 16);
  p[17] = kKeyFlags;
  p[18] = kKeyLength;
  p[19] = kLong;    // the component: APP:DATE,
  PutU16(p + 20, 1);  // field 1,
  PutU16(p + 22, 0);  // at offset 0,
  p[24] = 4;          // 4 bytes
  p += kKeyDescriptorSize;
  PutArray(p, 1, kSlotsPerDay * kLineLength);  // the group: 48 x 17
  PutArray(p + kArrayDescriptorSize, 0, kLineLength);
  return bytes;
}

}  // namespace

DataFile::DataFile(platform::FileServices& files, quendaro::FatalStop& fatal,
                   platform::Clock& clock)
    : files_(files), fatal_(fatal), clock_(clock) {}

DataFile::~DataFile() { Close(); }

FileResult DataFile::Create(const std::string& full_name) {
  Close();
  const std::array<std::uint8_t, kDataOffset> image = EmptyImage();
  return CreateWithContents(files_, fatal_, full_name, image.data(), image.size());
}

void DataFile::WriteEmpty(platform::FileHandle handle, const std::string& full_name) {
  Close();
  const std::array<std::uint8_t, kDataOffset> image = EmptyImage();
  platform::IoResult wrote = files_.WriteAt(handle, 0, image.data(), image.size());
  platform::DosError error = wrote.ok() ? files_.Truncate(handle, image.size()) : wrote.error;
  if (error.ok()) error = files_.Commit(handle);
  if (!error.ok()) {
    files_.Delete(full_name);
    StopOnDosError(fatal_, full_name, error);
  }
}

std::array<std::uint8_t, kDataOffset> DataFile::EmptyImage() {
  std::array<std::uint8_t, kDataOffset> image{};
  std::uint8_t* h = image.data();
  PutU16(h + data_header::kSignature, kDataSignature);
  PutU16(h + data_header::kAttributes, kAttributes);
  h[data_header::kKeyCount] = kKeyCount;
  PutU16(h + data_header::kFieldCount, kFieldCount);
  PutU16(h + data_header::kArrayCount, kArrayCount);
  PutU16(h + data_header::kSlotLength, kSlotLength);
  PutU32(h + data_header::kDataOffset, kDataOffset);
  PutText(h + data_header::kRecordName, "DAILY", 12);
  PutText(h + data_header::kMemoName, "COMMENTS", 12);
  PutText(h + data_header::kFilePrefix, "APP", 3);
  PutText(h + data_header::kRecordPrefix, "", 3);
  PutU16(h + data_header::kMemoLength, kRemarkLength);
  Stamp(h);
  const auto descriptors = Descriptors();
  std::copy(descriptors.begin(), descriptors.end(), image.begin() + kDataHeaderSize);
  return image;
}

// Whether the file holds nothing but what creating it leaves before its
// header is written: no bytes, or zero bytes no longer than the empty file.
bool DataFile::NeverWritten() {
  std::uint64_t size = 0;
  if (!files_.Size(handle_, &size).ok() || size > kDataOffset) return false;
  std::array<std::uint8_t, kDataOffset> bytes{};
  const platform::IoResult read = files_.ReadAt(handle_, 0, bytes.data(), size);
  if (!read.ok() || read.bytes != size) return false;
  return std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size),
                     [](std::uint8_t b) { return b == 0; });
}

FileResult DataFile::Open(const std::string& full_name, const std::string& memo_full_name) {
  Close();
  platform::FileHandle handle = platform::kNoFile;
  const platform::DosError refused =
      files_.Open(full_name, platform::Access::kReadWrite, platform::Sharing::kDenyWrite, &handle);
  if (!refused.ok()) {
    // Another copy of the program holds the file for writing: read only.
    const FileResult result = OpenToRead(full_name, memo_full_name);
    refused_write_ = refused;
    return result;
  }
  access_ = platform::Access::kReadWrite;
  sharing_ = platform::Sharing::kDenyWrite;
  refused_write_ = {};
  return CheckHeader(full_name, handle, memo_full_name);
}

FileResult DataFile::OpenToRead(const std::string& full_name, const std::string& memo_full_name) {
  Close();
  platform::FileHandle handle = platform::kNoFile;
  access_ = platform::Access::kReadOnly;
  sharing_ = platform::Sharing::kCompatibility;
  refused_write_ = {};
  const platform::DosError error = files_.Open(full_name, access_, sharing_, &handle);
  if (!error.ok()) return DosFailure(error);
  return CheckHeader(full_name, handle, memo_full_name);
}

bool DataFile::HeaderUnchanged() {
  std::array<std::uint8_t, kDataHeaderSize> now{};
  const platform::IoResult read = files_.ReadAt(handle_, 0, now.data(), now.size());
  return read.ok() && read.bytes == now.size() && now == header_;
}

FileResult DataFile::CheckHeader(const std::string& full_name, platform::FileHandle handle,
                                 const std::string& memo_full_name) {
  full_name_ = full_name;
  handle_ = handle;

  platform::IoResult read = files_.ReadAt(handle_, 0, header_.data(), kDataHeaderSize);
  if (!read.ok()) StopOnDosError(fatal_, full_name_, read.error);
  const std::uint8_t* h = header_.data();
  if (read.bytes < kDataHeaderSize || GetU16(h + data_header::kSignature) != kDataSignature) {
    // Making the file set was cut off (the program killed, the power lost)
    // between creating this file and writing its header: nothing was ever
    // stored here, so it counts as missing and the set is made again.
    if (NeverWritten()) {
      Close();
      return DosFailure({quendaro::error::kFileNotFound, quendaro::error::kFileNotFound});
    }
    Damaged(quendaro::error::kInvalidDataFile);
  }
  // Another declaration, or attributes this system never writes (a locked,
  // password-protected or encrypted file): such a file is left alone.
  if (GetU16(h + data_header::kSlotLength) != kSlotLength ||
      h[data_header::kKeyCount] != kKeyCount ||
      (GetU16(h + data_header::kAttributes) & ~kAttributes) != 0 ||
      GetU32(h + data_header::kReserved) != 0) {
    Damaged(quendaro::error::kInvalidRecordDeclaration);
  }
  if (GetU16(h + data_header::kMemoLength) != kRemarkLength) {
    Close();
    StopOnBadFile(fatal_, memo_full_name, quendaro::error::kInvalidRecordDeclaration);
  }
  // The slots the header counts must lie after the header, inside the file.
  std::uint64_t size = 0;
  const platform::DosError error = files_.Size(handle_, &size);
  if (!error.ok()) StopOnDosError(fatal_, full_name_, error);
  // A slot count beyond the dates there are is damage however long the file
  // is (a sparse file can be as long as any count says). The file may hold at
  // most one slot more than the header counts, whole or in part: an addition
  // cut off after its slot was written but before the header counted it.
  // More means that the header lost count of records that are there, and the
  // next addition would write over one of them.
  const std::uint32_t data_offset = GetU32(h + data_header::kDataOffset);
  const std::uint64_t counted_end = std::uint64_t{data_offset} + std::uint64_t{slot_count()} *
                                                                      kSlotLength;
  if (slot_count() > kMostSlots) {
    Damaged(quendaro::error::kInvalidDataFile,
            "The data file's header counts more records than there are days from 1801 to "
            "2099; nothing was changed. quendaro-files check tells more.");
  }
  if (data_offset < kDataHeaderSize || counted_end > size) {
    Damaged(quendaro::error::kInvalidDataFile,
            "The data file's header counts more records than the file holds; nothing was "
            "changed. quendaro-files check tells more.");
  }
  if (size > counted_end + kSlotLength) {
    Damaged(quendaro::error::kInvalidDataFile,
            "The data file holds more records than its header counts; nothing was changed. "
            "quendaro-files check tells more.");
  }
  return {};
}

void DataFile::Close() {
  if (handle_ == platform::kNoFile) return;
  files_.Close(handle_);
  handle_ = platform::kNoFile;
}

std::uint64_t DataFile::OffsetOfSlot(std::uint32_t n) const {
  return SlotOffset(GetU32(header_.data() + data_header::kDataOffset), n);
}

std::uint32_t DataFile::slot_count() const { return GetU32(header_.data() + data_header::kSlotCount); }

std::uint32_t DataFile::record_count() const {
  const std::uint32_t deleted = GetU32(header_.data() + data_header::kDeletedCount);
  return deleted <= slot_count() ? slot_count() - deleted : 0;
}

bool DataFile::ReadSlot(std::uint32_t n, SlotHeader* header, RecordBytes* record) {
  // One read for the slot header and the record: a lookup costs one call.
  std::uint8_t bytes[kSlotLength];
  const std::uint64_t offset = OffsetOfSlot(n);
  platform::IoResult read = files_.ReadAt(handle_, offset, bytes, kSlotLength);
  if (!read.ok()) StopOnDosError(fatal_, full_name_, read.error);
  if (read.bytes < kSlotHeaderSize) Damaged(quendaro::error::kInvalidDataFile);
  header->status = bytes[slot::kStatus];
  header->link = GetU32(bytes + slot::kLink);
  if (header->status & kSlotDeleted) return false;
  if (read.bytes < kSlotLength) Damaged(quendaro::error::kInvalidDataFile);
  std::copy(bytes + slot::kRecord, bytes + kSlotLength, record->begin());
  return true;
}

void DataFile::WriteSlot(std::uint32_t n, const SlotHeader& header, const RecordBytes& record) {
  std::uint8_t bytes[kSlotLength];
  bytes[slot::kStatus] = header.status;
  PutU32(bytes + slot::kLink, header.link);
  std::copy(record.begin(), record.end(), bytes + slot::kRecord);
  const std::uint64_t offset = OffsetOfSlot(n);
  platform::IoResult wrote = files_.WriteAt(handle_, offset, bytes, kSlotLength);
  if (!wrote.ok()) StopOnDosError(fatal_, full_name_, wrote.error);
}

std::uint32_t DataFile::TakeNewSlot() {
  std::uint8_t* h = header_.data();
  const std::uint32_t n = slot_count() + 1;
  PutU32(h + data_header::kSlotCount, n);
  if (n > GetU32(h + data_header::kHighestSlot)) PutU32(h + data_header::kHighestSlot, n);
  const std::uint32_t lowest = GetU32(h + data_header::kLowestSlot);
  if (lowest == 0 || n < lowest) PutU32(h + data_header::kLowestSlot, n);
  return n;
}

void DataFile::WriteHeader() {
  Stamp(header_.data());
  platform::IoResult wrote = files_.WriteAt(handle_, 0, header_.data(), kDataHeaderSize);
  if (!wrote.ok()) StopOnDosError(fatal_, full_name_, wrote.error);
}

void DataFile::Commit() {
  platform::DosError error = files_.Commit(handle_);
  if (!error.ok()) StopOnDosError(fatal_, full_name_, error);
}

void DataFile::Stamp(std::uint8_t* header) {
  PutU32(header + data_header::kChangeTime, static_cast<std::uint32_t>(quendaro::TIME_NOW(clock_)));
  PutU32(header + data_header::kChangeDate,
         static_cast<std::uint32_t>(quendaro::DAYNUM_TODAY(clock_)));
}

void DataFile::ReadSlots(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer) {
  const std::uint64_t offset = OffsetOfSlot(first);
  const std::size_t size = std::size_t{count} * kSlotLength;
  platform::IoResult read = files_.ReadAt(handle_, offset, buffer, size);
  if (!read.ok()) StopOnDosError(fatal_, full_name_, read.error);
  if (read.bytes < size) Damaged(quendaro::error::kInvalidDataFile);
}

void DataFile::ForEachSlot(
    const std::function<void(std::uint32_t, const SlotHeader&, std::int32_t)>& visit) {
  std::vector<std::uint8_t> buffer(std::size_t{kSlotsPerRead} * kSlotLength);
  const std::uint32_t slots = slot_count();
  for (std::uint32_t first = 1; first <= slots; first += kSlotsPerRead) {
    const std::uint32_t count = std::min(kSlotsPerRead, slots - first + 1);
    ReadSlots(first, count, buffer.data());
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* p = buffer.data() + std::size_t{i} * kSlotLength;
      SlotHeader header{p[slot::kStatus], GetU32(p + slot::kLink)};
      visit(first + i, header, static_cast<std::int32_t>(GetU32(p + slot::kRecord)));
    }
  }
}

bool DataFile::Slots::Next(std::uint32_t* n, SlotHeader* header, const std::uint8_t** record) {
  const std::uint32_t slots = std::min(file_.slot_count(), last_);
  while (next_ <= slots) {
    if (next_ >= buffered_first_ + buffered_count_) {
      buffered_first_ = next_;
      buffered_count_ = std::min(slots_per_read_, slots - next_ + 1);
      buffer_.resize(std::size_t{buffered_count_} * kSlotLength);
      file_.ReadSlots(buffered_first_, buffered_count_, buffer_.data());
    }
    const std::uint8_t* p = buffer_.data() + std::size_t{next_ - buffered_first_} * kSlotLength;
    *n = next_++;
    header->status = p[slot::kStatus];
    header->link = GetU32(p + slot::kLink);
    if (header->status & kSlotDeleted) continue;
    *record = p + slot::kRecord;
    return true;
  }
  return false;
}

bool DataFile::Records::Next(std::int32_t* date, std::uint32_t* slot) {
  SlotHeader header;
  const std::uint8_t* record = nullptr;
  if (!slots_.Next(slot, &header, &record)) return false;
  *date = static_cast<std::int32_t>(GetU32(record + record::kDate));
  return true;
}

void DataFile::Damaged(int code, std::string reason) {
  std::string name = full_name_;
  Close();
  StopOnBadFile(fatal_, name, code, std::move(reason));
}

void DataFile::set_read_only(const platform::DosError& why) {
  access_ = platform::Access::kReadOnly;
  refused_write_ = why;
}

}  // namespace storage
