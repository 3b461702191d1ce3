#include "tools/files/file_set_writer.h"

#include <algorithm>

#include "platform/file_services_fake.h"
#include "shell/fatal.h"
#include "storage/byte_coding.h"
#include "storage/data_file.h"
#include "storage/data_format.h"
#include "storage/key_file.h"
#include "storage/memo_format.h"

namespace tools {

namespace {

// The (date, slot) pairs of the new data file, for the key's rebuild.
class DayPairs : public storage::KeySource {
 public:
  explicit DayPairs(const std::vector<Day>& days) : days_(days) {}
  bool Next(std::int32_t* date, std::uint32_t* slot) override {
    if (next_ >= days_.size()) return false;
    *date = days_[next_].date;
    *slot = static_cast<std::uint32_t>(++next_);
    return true;
  }

 private:
  const std::vector<Day>& days_;
  std::size_t next_ = 0;
};

// Appends a remark's chain to the memo image; returns its first block, 0
// for a blank remark.
std::uint32_t AppendRemark(Bytes& memo, const std::string& remark) {
  const std::size_t last = remark.find_last_not_of(' ');
  if (last == std::string::npos) return 0;
  const std::size_t length = last + 1;
  const auto first = static_cast<std::uint32_t>(
      (memo.size() - storage::kMemoHeaderSize) / storage::kMemoBlockSize + 1);
  for (std::size_t at = 0; at < length; at += storage::kMemoTextSize) {
    const std::size_t offset = memo.size();
    memo.resize(offset + storage::kMemoBlockSize, 0);
    const auto n = static_cast<std::uint32_t>(first + at / storage::kMemoTextSize);
    const bool last_block = at + storage::kMemoTextSize >= length;
    storage::PutU32(&memo[offset], last_block ? 0 : n + 1);
    const std::size_t take = std::min(storage::kMemoTextSize, length - at);
    std::copy_n(remark.begin() + static_cast<std::ptrdiff_t>(at), take,
                memo.begin() + static_cast<std::ptrdiff_t>(offset + storage::kMemoNextSize));
  }
  return first;
}

}  // namespace

FileSetImage WriteFileSet(const std::vector<Day>& days, platform::Clock& clock) {
  platform::MemoryFileServices disk("/new");
  quendaro::ThrowingFatalStop fatal;
  const std::string data_name = disk.FullPath(kDataName);
  const std::string key_name = disk.FullPath(kKeyName);
  {
    storage::DataFile data(disk, fatal, clock);
    (void)data.Create(data_name);
  }
  FileSetImage image;
  image.data.present = image.memo.present = image.key.present = true;
  Bytes& d = image.data.bytes;
  d = disk.Contents(data_name);
  const auto count = static_cast<std::uint32_t>(days.size());
  storage::PutU32(&d[storage::data_header::kSlotCount], count);
  storage::PutU32(&d[storage::data_header::kHighestSlot], count);
  storage::PutU32(&d[storage::data_header::kLowestSlot], count > 0 ? 1 : 0);
  Bytes& m = image.memo.bytes;
  m.assign(storage::kMemoHeaderSize, 0);
  storage::PutU16(&m[storage::memo_header::kSignature], storage::kMemoSignature);
  d.reserve(d.size() + std::size_t{count} * storage::kSlotLength);
  for (const Day& day : days) {
    const std::size_t at = d.size();
    d.resize(at + storage::kSlotLength, ' ');
    d[at + storage::slot::kStatus] = storage::kSlotAdded;
    storage::PutU32(&d[at + storage::slot::kLink], AppendRemark(m, day.remark));
    std::uint8_t* r = &d[at + storage::slot::kRecord];
    storage::PutU32(r, static_cast<std::uint32_t>(day.date));
    for (int i = 0; i < storage::kSlotsPerDay; ++i) {
      const std::string& line = day.lines[i];
      std::copy_n(line.begin(), std::min<std::size_t>(line.size(), storage::kLineLength),
                  r + 4 + i * storage::kLineLength);
    }
    r[820] = static_cast<std::uint8_t>(day.am);
    r[821] = static_cast<std::uint8_t>(day.pm);
  }
  {
    storage::KeyFile key(disk, fatal);
    DayPairs pairs(days);
    key.Rebuild(key_name, pairs);
  }
  image.key.bytes = disk.Contents(key_name);
  return image;
}

}  // namespace tools
