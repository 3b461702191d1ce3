#include "storage/remark_check.h"

#include <array>

namespace storage {

namespace {

// The CRC of each byte value, one table lookup per character instead of
// eight shifts: every lookup checks its remark.
constexpr std::array<std::uint16_t, 256> MakeTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::uint16_t crc = static_cast<std::uint16_t>(byte);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    table[byte] = crc;
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kTable = MakeTable();

}  // namespace

std::uint16_t RemarkCheck(std::string_view text) {
  std::uint16_t crc = 0;
  for (char c : text) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kTable[(crc ^ static_cast<std::uint8_t>(c)) & 0xFF]);
  }
  return crc;
}

}  // namespace storage
