#include "storage/journal_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace storage {
namespace {

// The sum one bit at a time, as the polynomial defines it.
std::uint32_t BitwiseCrc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = ~0u;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(JournalRecords, Crc32IsTheStandardSumForEveryLengthAndSplit) {
  const std::string_view check = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()),
            0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);

  // Lengths around the eight-byte steps, from every alignment, and each
  // continued from a split anywhere in it: pages are summed in pieces too.
  std::vector<std::uint8_t> bytes(600);
  std::uint32_t x = 12345;
  for (auto& b : bytes) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  for (std::size_t start = 0; start < 8; ++start) {
    for (const std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 512u, 591u}) {
      const std::uint8_t* p = bytes.data() + start;
      const std::uint32_t want = BitwiseCrc32(p, length);
      ASSERT_EQ(Crc32(p, length), want) << start << "+" << length;
      for (std::size_t cut = 0; cut <= length; cut += 5) {
        ASSERT_EQ(Crc32(p + cut, length - cut, Crc32(p, cut)), want)
            << start << "+" << length << " cut at " << cut;
      }
    }
  }
}

}  // namespace
}  // namespace storage
