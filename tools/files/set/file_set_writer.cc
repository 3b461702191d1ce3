#include "tools/files/set/file_set_writer.h"

#include <algorithm>

#include "shell/fatal.h"
#include "storage/byte_coding.h"
#include "storage/data_file.h"
#include "storage/data_format.h"
#include "storage/key_file.h"
#include "storage/memo_format.h"

namespace tools {

namespace {

// Bytes gathered before they are written.
constexpr std::size_t kBufferBytes = std::size_t{64} << 10;

// The (date, slot) pairs of the new data file, for the key's rebuild.
class DatePairs : public storage::KeySource {
 public:
  explicit DatePairs(const std::vector<std::int32_t>& dates) : dates_(dates) {}
  bool Next(std::int32_t* date, std::uint32_t* slot) override {
    if (next_ >= dates_.size()) return false;
    *date = dates_[next_];
    *slot = static_cast<std::uint32_t>(++next_);
    return true;
  }

 private:
  const std::vector<std::int32_t>& dates_;
  std::size_t next_ = 0;
};

// The data file's header and declaration copy as this system creates them.
Bytes EmptyDataFile(platform::Clock& clock) {
  platform::MemoryFileServices disk("/new");
  quendaro::ThrowingFatalStop fatal;
  const std::string name = disk.FullPath(kDataName);
  storage::DataFile data(disk, fatal, clock);
  (void)data.Create(name);
  return disk.Contents(name);
}

platform::DosError WriteBytes(platform::FileServices& files, platform::FileHandle handle,
                              std::uint64_t offset, const Bytes& bytes) {
  if (bytes.empty()) return {};
  return files.WriteAt(handle, offset, bytes.data(), bytes.size()).error;
}

}  // namespace

SetWriter::SetWriter(platform::FileServices& files, platform::Clock& clock)
    : files_(files), clock_(clock) {}

SetWriter::~SetWriter() {
  if (data_ != platform::kNoFile) (void)files_.Close(data_);
  if (memo_ != platform::kNoFile) (void)files_.Close(memo_);
}

platform::DosError SetWriter::Start(const std::string& data_path, const std::string& memo_path,
                                    const std::string& key_path, std::string* failed) {
  data_path_ = data_path;
  memo_path_ = memo_path;
  key_path_ = key_path;
  *failed = data_path_;
  platform::DosError error = files_.Create(data_path_, &data_);
  if (!error.ok()) return error;
  *failed = memo_path_;
  error = files_.Create(memo_path_, &memo_);
  if (!error.ok()) return error;
  data_buffer_ = EmptyDataFile(clock_);
  memo_buffer_.assign(storage::kMemoHeaderSize, 0);
  storage::PutU16(&memo_buffer_[storage::memo_header::kSignature], storage::kMemoSignature);
  return {};
}

platform::DosError SetWriter::Flush(std::string* failed) {
  *failed = data_path_;
  platform::DosError error = WriteBytes(files_, data_, data_end_, data_buffer_);
  if (!error.ok()) return error;
  data_end_ += data_buffer_.size();
  data_buffer_.clear();
  *failed = memo_path_;
  error = WriteBytes(files_, memo_, memo_end_, memo_buffer_);
  if (!error.ok()) return error;
  memo_end_ += memo_buffer_.size();
  memo_buffer_.clear();
  return {};
}

platform::DosError SetWriter::Add(const Day& day, std::string* failed) {
  // The remark's chain: consecutive blocks at the end of the memo file.
  std::uint32_t first = 0;
  const std::size_t last = day.remark.find_last_not_of(' ');
  if (last != std::string::npos) {
    const std::size_t length = last + 1;
    first = blocks_ + 1;
    for (std::size_t at = 0; at < length; at += storage::kMemoTextSize) {
      const std::size_t offset = memo_buffer_.size();
      memo_buffer_.resize(offset + storage::kMemoBlockSize, 0);
      ++blocks_;
      const bool last_block = at + storage::kMemoTextSize >= length;
      storage::PutU32(&memo_buffer_[offset], last_block ? 0 : blocks_ + 1);
      const std::size_t take = std::min(storage::kMemoTextSize, length - at);
      std::copy_n(day.remark.begin() + static_cast<std::ptrdiff_t>(at), take,
                  memo_buffer_.begin() +
                      static_cast<std::ptrdiff_t>(offset + storage::kMemoNextSize));
    }
  }
  const std::size_t at = data_buffer_.size();
  data_buffer_.resize(at + storage::kSlotLength, ' ');
  data_buffer_[at + storage::slot::kStatus] = storage::kSlotAdded;
  storage::PutU32(&data_buffer_[at + storage::slot::kLink], first);
  std::uint8_t* r = &data_buffer_[at + storage::slot::kRecord];
  storage::PutU32(r + storage::record::kDate, static_cast<std::uint32_t>(day.date));
  for (int i = 0; i < storage::kSlotsPerDay; ++i) {
    const std::string& line = day.lines[i];
    std::copy_n(line.begin(), std::min<std::size_t>(line.size(), storage::kLineLength),
                r + storage::record::kAppointments + i * storage::kLineLength);
  }
  r[storage::record::kAm] = static_cast<std::uint8_t>(day.am);
  r[storage::record::kPm] = static_cast<std::uint8_t>(day.pm);
  dates_.push_back(day.date);
  if (data_buffer_.size() >= kBufferBytes || memo_buffer_.size() >= kBufferBytes) {
    return Flush(failed);
  }
  return {};
}

platform::DosError SetWriter::Finish(std::string* failed) {
  platform::DosError error = Flush(failed);
  if (!error.ok()) return error;
  const auto count = static_cast<std::uint32_t>(dates_.size());
  std::uint8_t counts[4];
  struct Count {
    std::size_t offset;
    std::uint32_t value;
  };
  *failed = data_path_;
  for (const Count& c : {Count{storage::data_header::kSlotCount, count},
                         Count{storage::data_header::kHighestSlot, count},
                         Count{storage::data_header::kLowestSlot, count > 0 ? 1u : 0u}}) {
    storage::PutU32(counts, c.value);
    error = files_.WriteAt(data_, c.offset, counts, sizeof counts).error;
    if (!error.ok()) return error;
  }
  error = files_.Commit(data_);
  if (!error.ok()) return error;
  *failed = memo_path_;
  error = files_.Commit(memo_);
  if (!error.ok()) return error;
  *failed = data_path_;
  error = files_.Close(data_);
  data_ = platform::kNoFile;
  if (!error.ok()) return error;
  *failed = memo_path_;
  error = files_.Close(memo_);
  memo_ = platform::kNoFile;
  if (!error.ok()) return error;
  *failed = key_path_;
  quendaro::ThrowingFatalStop fatal;
  try {
    storage::KeyFile key(files_, fatal);
    DatePairs pairs(dates_);
    key.Rebuild(key_path_, pairs);
  } catch (const quendaro::FatalStopped& stopped) {
    const int code = stopped.error.dos_error != 0 ? stopped.error.dos_error : stopped.error.code;
    return {code, stopped.error.extended != 0 ? stopped.error.extended : code};
  }
  return {};
}

ImageWriter::ImageWriter(platform::Clock& clock) : disk_("/new"), writer_(disk_, clock) {
  std::string failed;
  (void)writer_.Start(disk_.FullPath(kDataName), disk_.FullPath(kMemoName),
                      disk_.FullPath(kKeyName), &failed);
}

FileSetImage ImageWriter::Finish() {
  std::string failed;
  (void)writer_.Finish(&failed);
  FileSetImage image;
  image.data = {true, disk_.Contents(disk_.FullPath(kDataName))};
  image.memo = {true, disk_.Contents(disk_.FullPath(kMemoName))};
  image.key = {true, disk_.Contents(disk_.FullPath(kKeyName))};
  return image;
}

FileSetImage WriteFileSet(const std::vector<Day>& days, platform::Clock& clock) {
  ImageWriter image(clock);
  std::string failed;
  for (const Day& day : days) (void)image.writer().Add(day, &failed);
  return image.Finish();
}

}  // namespace tools
