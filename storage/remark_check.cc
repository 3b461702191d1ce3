#include "storage/remark_check.h"

namespace storage {

std::uint16_t RemarkCheck(std::string_view text) {
  std::uint16_t crc = 0;
  for (char c : text) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
  }
  return crc;
}

}  // namespace storage
