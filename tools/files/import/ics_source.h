#pragma once
// The bytes of an iCalendar input, read a piece at a time, so that a file of
// any size passes through a buffer of a few MiB; and its physical lines, one
// at a time, with the offsets where they lie.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_services.h"

namespace tools {

class IcsSource {
 public:
  virtual ~IcsSource() = default;
  // Up to `size` bytes from `offset` into `buffer`, in `*got`; fewer only at
  // the end. False when the read fails.
  virtual bool Read(std::uint64_t offset, char* buffer, std::size_t size, std::size_t* got) = 0;
};

class IcsTextSource : public IcsSource {
 public:
  explicit IcsTextSource(std::string_view text) : text_(text) {}
  bool Read(std::uint64_t offset, char* buffer, std::size_t size, std::size_t* got) override;

 private:
  std::string_view text_;
};

// A file opened through the file services; the first failed read is kept.
class IcsFileSource : public IcsSource {
 public:
  IcsFileSource(platform::FileServices& files, platform::FileHandle handle)
      : files_(files), handle_(handle) {}
  bool Read(std::uint64_t offset, char* buffer, std::size_t size, std::size_t* got) override;
  const platform::DosError& error() const { return error_; }

 private:
  platform::FileServices& files_;
  platform::FileHandle handle_;
  platform::DosError error_;
};

// The source's physical lines in order, each without its line feed (a
// carriage return before it stays). A line longer than `longest` comes cut
// to longest + 1 bytes, so that the reader can tell it is too long while the
// buffer stays bounded. While a piece of the text is kept (Keep), the buffer
// holds it, so that a component can be had whole when its last line is read.
class IcsLines {
 public:
  IcsLines(IcsSource& source, std::uint64_t start, std::size_t longest);
  // The next line and the offsets of its first byte and of the byte after
  // its line feed; false at the end or when a read failed (failed()).
  bool Next(std::string_view* line, std::uint64_t* at, std::uint64_t* next);
  bool failed() const { return failed_; }
  // Holds the text from `from` on (an offset Next gave) until Release.
  void Keep(std::uint64_t from) {
    keep_ = from;
    keeping_ = true;
  }
  void Release() { keeping_ = false; }
  // Holds the text from `from` on (the start of a line being put together
  // from its folds), so that a component kept from that line finds it.
  void Hold(std::uint64_t from) { hold_ = from; }
  // The kept text from `from` up to `to` (both within what was read since
  // Keep).
  std::string_view Kept(std::uint64_t from, std::uint64_t to) const;

 private:
  bool Fill();

  IcsSource& source_;
  const std::size_t longest_;
  std::vector<char> buffer_;
  std::uint64_t buffer_at_ = 0;  // the source offset of buffer_[0]
  std::size_t filled_ = 0;       // bytes of buffer_ that hold text
  std::uint64_t at_ = 0;         // the next line's offset
  std::uint64_t keep_ = 0;
  std::uint64_t hold_ = 0;
  bool keeping_ = false;
  bool skipping_ = false;  // the rest of a line too long to hold
  bool end_ = false;
  bool failed_ = false;
};

}  // namespace tools
