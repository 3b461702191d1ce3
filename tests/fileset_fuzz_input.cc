/*
 * Turns one byte string into a set of files and back: a five-byte header, then the files' bytes in
 * the order of kNames. A file's index there is also its presence bit, so both directions depend on
 * that order.
 */
#include "tests/fileset_fuzz_input.h"

#include <algorithm>

#include "tests/reliability_support.h"

namespace fuzzing {

namespace {

constexpr std::size_t kHeader = 5;
constexpr std::size_t kLookups = 16;
const char* const kNames[] = {reliability::kDataName, reliability::kKeyName,
                              reliability::kMemoName};

}  // namespace

FileSetInput SplitInput(const std::uint8_t* data, std::size_t size) {
  FileSetInput input;
  if (size < kHeader) return input;
  const std::uint8_t present = data[0];
  std::size_t lengths[3] = {static_cast<std::size_t>(data[1] | data[2] << 8),
                            static_cast<std::size_t>(data[3] | data[4] << 8), size};
  std::size_t at = kHeader;
  for (int i = 0; i < 3; ++i) {
    // A length is cut to the bytes left: with size 20 and lengths 10 and 9, the data file gets 10,
    // the key file 5, the memo file 0.
    const std::size_t length = std::min(lengths[i], size - at);
    if (present & (1 << i)) input.files[kNames[i]].assign(data + at, data + at + length);
    // An absent file's bytes are skipped too, so clearing a presence bit does not shift the files
    // behind it.
    at += length;
  }
  std::vector<std::int32_t> dates = reliability::ReadFacts(input.files).slot_dates;
  if (dates.size() > kLookups) dates.resize(kLookups);
  input.slot_dates = std::move(dates);
  return input;
}

std::vector<std::uint8_t> JoinInput(const std::map<std::string, std::vector<std::uint8_t>>& files) {
  std::vector<std::uint8_t> joined(kHeader, 0);
  std::size_t lengths[2] = {};
  for (int i = 0; i < 3; ++i) {
    auto it = files.find(kNames[i]);
    if (it == files.end()) continue;
    joined[0] |= static_cast<std::uint8_t>(1 << i);
    // The header holds 16-bit lengths, so a longer data or key file is cut to 65535 bytes.
    if (i < 2) lengths[i] = std::min<std::size_t>(it->second.size(), 0xFFFF);
    const std::size_t length = i < 2 ? lengths[i] : it->second.size();
    joined.insert(joined.end(), it->second.begin(), it->second.begin() + length);
  }
  joined[1] = static_cast<std::uint8_t>(lengths[0]);
  joined[2] = static_cast<std::uint8_t>(lengths[0] >> 8);
  joined[3] = static_cast<std::uint8_t>(lengths[1]);
  joined[4] = static_cast<std::uint8_t>(lengths[1] >> 8);
  return joined;
}

}  // namespace fuzzing
