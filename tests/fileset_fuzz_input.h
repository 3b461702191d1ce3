#pragma once
// The fuzz input of a file set: which files exist and their bytes, packed
// into one byte string and unpacked again (tests/fileset_fuzz.cc).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fuzzing {

struct FileSetInput {
  std::map<std::string, std::vector<std::uint8_t>> files;  // by file name
  std::vector<std::int32_t> slot_dates;  // dates of the data file's first live slots
};

// Byte 0: bit 0 the data file exists, bit 1 the key file, bit 2 the memo
// file; bytes 1-2 and 3-4: the data and key file's lengths (little-endian,
// cut to what is left); then the data file, the key file, and the memo file.
FileSetInput SplitInput(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> JoinInput(const std::map<std::string, std::vector<std::uint8_t>>& files);

}  // namespace fuzzing
