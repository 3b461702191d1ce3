#include "tools/files/import/ics_source.h"

#include <algorithm>
#include <cstring>

namespace tools {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

}  // namespace

bool IcsTextSource::Read(std::uint64_t offset, char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  if (offset >= text_.size()) return true;
  *got = std::min<std::size_t>(size, text_.size() - offset);
  std::memcpy(buffer, text_.data() + offset, *got);
  return true;
}

bool IcsFileSource::Read(std::uint64_t offset, char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  while (*got < size) {
    const platform::IoResult r = files_.ReadAt(handle_, offset + *got, buffer + *got, size - *got);
    if (!r.error.ok()) {
      if (error_.ok()) error_ = r.error;
      return false;
    }
    if (r.bytes == 0) break;
    *got += r.bytes;
  }
  return true;
}

IcsLines::IcsLines(IcsSource& source, std::uint64_t start, std::size_t longest)
    : source_(source),
      longest_(longest),
      buffer_(kChunk),
      buffer_at_(start),
      at_(start),
      hold_(start) {}

// Reads on at the end of the buffer; what lies before the next line (or the
// kept text) is dropped first, and the buffer grows only when what must
// stay fills it.
bool IcsLines::Fill() {
  if (end_) return false;
  // While the rest of a line too long to hold is passed over, nothing
  // before it need stay.
  std::uint64_t stay = skipping_ ? at_ : std::min(hold_, at_);
  if (keeping_ && !skipping_) stay = std::min(stay, keep_);
  const std::size_t drop = static_cast<std::size_t>(stay - buffer_at_);
  if (drop > 0) {
    std::memmove(buffer_.data(), buffer_.data() + drop, filled_ - drop);
    filled_ -= drop;
    buffer_at_ = stay;
  }
  if (filled_ + kChunk / 2 > buffer_.size()) buffer_.resize(buffer_.size() * 2);
  std::size_t got = 0;
  if (!source_.Read(buffer_at_ + filled_, buffer_.data() + filled_, buffer_.size() - filled_,
                    &got)) {
    failed_ = end_ = true;
    return false;
  }
  if (got == 0) end_ = true;
  filled_ += got;
  return got > 0;
}

bool IcsLines::Next(std::string_view* line, std::uint64_t* at, std::uint64_t* next) {
  if (failed_) return false;
  while (skipping_) {
    const std::size_t start = static_cast<std::size_t>(at_ - buffer_at_);
    const void* feed = std::memchr(buffer_.data() + start, '\n', filled_ - start);
    if (feed != nullptr) {
      at_ += static_cast<const char*>(feed) - (buffer_.data() + start) + 1;
      skipping_ = false;
    } else {
      at_ = buffer_at_ + filled_;
      if (!Fill()) return false;
    }
  }
  std::size_t searched = 0;  // bytes of the line looked at already
  while (true) {
    const std::size_t start = static_cast<std::size_t>(at_ - buffer_at_);
    const char* base = buffer_.data() + start;
    const std::size_t have = filled_ - start;
    const void* feed = std::memchr(base + searched, '\n', have - searched);
    if (feed != nullptr) {
      const std::size_t length = static_cast<const char*>(feed) - base;
      *line = std::string_view(base, std::min(length, longest_ + 1));
      *at = at_;
      at_ += length + 1;
      *next = at_;
      return true;
    }
    searched = have;
    if (have > longest_ + 1) {
      // A line too long to hold: its head stands for it, the rest is passed
      // over up to its line feed; nothing is kept across it (the reader
      // refuses the file).
      *line = std::string_view(base, longest_ + 1);
      *at = at_;
      at_ = buffer_at_ + filled_;
      *next = at_;
      keeping_ = false;
      hold_ = at_;
      skipping_ = true;
      return true;
    }
    if (!Fill()) {
      if (failed_) return false;
      const std::size_t begin = static_cast<std::size_t>(at_ - buffer_at_);
      if (begin >= filled_) return false;
      *line = std::string_view(buffer_.data() + begin, std::min(filled_ - begin, longest_ + 1));
      *at = at_;
      at_ = buffer_at_ + filled_;
      *next = at_;
      return true;
    }
  }
}

std::string_view IcsLines::Kept(std::uint64_t from, std::uint64_t to) const {
  return std::string_view(buffer_.data() + (from - buffer_at_), static_cast<std::size_t>(to - from));
}

}  // namespace tools
