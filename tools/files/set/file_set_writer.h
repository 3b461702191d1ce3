#pragma once
// A sound file set written in one go from days in rising date order, as the
// calendar would have left it had it added them one by one in this order:
// slot n holds the n-th day (status 0x01), remarks take consecutive memo
// blocks with an empty free list, and the key is laid out as a rebuild lays
// it out. The days stream through: the writer holds a few slots and blocks
// and the dates written (for the key), never the set.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/files/file_services.h"
#include "platform/files/memory_file_services.h"
#include "tools/files/set/day.h"
#include "tools/files/set/file_set_image.h"

namespace tools {

class SetWriter {
 public:
  // `clock` stamps the data file's header.
  SetWriter(platform::FileServices& files, platform::Clock& clock);
  ~SetWriter();
  SetWriter(const SetWriter&) = delete;
  SetWriter& operator=(const SetWriter&) = delete;

  // Creates (or truncates) the three files. On any failure `failed` names
  // the file concerned.
  platform::DosError Start(const std::string& data_path, const std::string& memo_path,
                           const std::string& key_path, std::string* failed);
  // The next day; its date must be later than the last one's.
  platform::DosError Add(const Day& day, std::string* failed);
  // Writes the header's counts and the key, commits and closes every file.
  platform::DosError Finish(std::string* failed);

 private:
  platform::DosError Flush(std::string* failed);

  platform::FileServices& files_;
  platform::Clock& clock_;
  std::string data_path_, memo_path_, key_path_;
  platform::FileHandle data_ = platform::kNoFile;
  platform::FileHandle memo_ = platform::kNoFile;
  Bytes data_buffer_, memo_buffer_;
  std::uint64_t data_end_ = 0, memo_end_ = 0;  // what is written so far
  std::uint32_t blocks_ = 0;                   // memo blocks written or buffered
  std::vector<std::int32_t> dates_;            // slot n holds dates_[n - 1]
};

// A SetWriter into bytes in memory, started.
class ImageWriter {
 public:
  explicit ImageWriter(platform::Clock& clock);
  SetWriter& writer() { return writer_; }
  FileSetImage Finish();

 private:
  platform::MemoryFileServices disk_;
  SetWriter writer_;
};

// The set of `days` (distinct dates, rising) as bytes in memory.
FileSetImage WriteFileSet(const std::vector<Day>& days, platform::Clock& clock);

}  // namespace tools
