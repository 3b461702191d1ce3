#pragma once
// The three files of a file set as bytes in memory, read without a lock (as
// other programs may always read while the calendar has the set open), and
// written whole, durably, for a mended set.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/file_services.h"
#include "storage/file_set_names.h"

namespace tools {

using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kDataName = storage::kDataFileName;
inline constexpr const char* kMemoName = storage::kMemoFileName;
inline constexpr const char* kKeyName = storage::kKeyFileName;

struct FileImage {
  bool present = false;
  Bytes bytes;
};

struct FileSetImage {
  FileImage data;
  FileImage memo;
  FileImage key;
  bool any_present() const { return data.present || memo.present || key.present; }
};

// The full name of `name` in `directory` (the current directory when empty).
std::string PathIn(platform::FileServices& files, const std::string& directory,
                   const std::string& name);

// The largest file read whole: a set of every day 1801-2099 takes about
// 90 MB of data file and 60 MB of memo file; a file that claims more (a
// sparse file, a foreign one) is refused rather than read into memory.
inline constexpr std::uint64_t kLargestImage = std::uint64_t{256} << 20;

// Reads a whole file, read-only and without sharing rules. A missing file
// leaves `image` not present and is no error; any other failure is, and so
// is a file larger than kLargestImage (insufficient memory, 8).
platform::DosError ReadWholeFile(platform::FileServices& files, const std::string& path,
                                 FileImage* image);

// Creates (or truncates) `path`, writes `bytes` and commits them to disk.
platform::DosError WriteWholeFile(platform::FileServices& files, const std::string& path,
                                  const Bytes& bytes);

// The three files of the set in `directory`. On failure `failed` names the
// file that could not be read.
platform::DosError ReadFileSet(platform::FileServices& files, const std::string& directory,
                               FileSetImage* image, std::string* failed);

}  // namespace tools
