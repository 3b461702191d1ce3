#pragma once
// Helpers of the data, memo and appointment-file tests: expected bytes built
// field by field, little-endian, without the code under test.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace storage::testing {

using Bytes = std::vector<std::uint8_t>;

class ByteImage {
 public:
  ByteImage& u8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  ByteImage& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  ByteImage& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  // `text` padded with `pad` to `length` bytes.
  ByteImage& text(std::string_view text, std::size_t length, char pad = ' ') {
    for (std::size_t i = 0; i < length; ++i) u8(i < text.size() ? text[i] : pad);
    return *this;
  }
  ByteImage& zeros(std::size_t count) { return text("", count, '\0'); }
  ByteImage& bytes(const Bytes& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  const Bytes& get() const { return bytes_; }
  operator const Bytes&() const { return bytes_; }  // NOLINT

 private:
  Bytes bytes_;
};

inline std::uint32_t U32At(const Bytes& bytes, std::size_t offset) {
  return std::uint32_t{bytes.at(offset)} | (std::uint32_t{bytes.at(offset + 1)} << 8) |
         (std::uint32_t{bytes.at(offset + 2)} << 16) | (std::uint32_t{bytes.at(offset + 3)} << 24);
}

inline Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t size) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// A remark of `length` characters followed by spaces up to 375, the
// characters cycling through the letters so that each block differs.
inline std::string Remark(std::size_t length, char first = 'a') {
  std::string text(375, ' ');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(first + i % 26);
  return text;
}

}  // namespace storage::testing
