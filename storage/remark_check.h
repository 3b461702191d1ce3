#pragma once
// The check value kept beside a remark: CRC-16/ARC (reflected polynomial
// 0xA001, initial value 0, no final inversion) of all its characters.

#include <cstdint>
#include <string_view>

namespace storage {

std::uint16_t RemarkCheck(std::string_view text);

}  // namespace storage
