// Reads through the read-ahead window give the bytes the file gives, in any
// order of offsets: forward, back, across the window's end and the file's.
#include "tools/files/set/file_set_source.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tools {
namespace {

TEST(ReadAheadSource, GivesWhatTheFileGivesWhereverTheReadsGo) {
  FileImage image;
  image.present = true;
  const std::size_t size = ReadAheadSource::kWindow * 3 + 1000;
  for (std::size_t i = 0; i < size; ++i)
    image.bytes.push_back(static_cast<std::uint8_t>(i * 7 + i / 251));
  ImageSource file(image);
  ReadAheadSource ahead(file);
  const std::size_t w = ReadAheadSource::kWindow;
  const std::vector<std::pair<std::uint64_t, std::size_t>> reads = {
      {0, 512},           {512, 512},     {w - 100, 512},  // across the window's end
      {100, 512},                                          // back before the window
      {w * 2, w},                                          // as large as the window
      {w * 3 + 900, 512},                                  // past the end: fewer bytes
      {size, 512},        {size + 5, 10},                  // at and after the end: none
      {w + 1, 1},         {w + 1, 511},
  };
  for (const auto& [offset, length] : reads) {
    SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(length));
    std::vector<std::uint8_t> want(length, 0xEE), got(length, 0xEE);
    const platform::IoResult direct = file.Read(offset, want.data(), length);
    const platform::IoResult through = ahead.Read(offset, got.data(), length);
    EXPECT_TRUE(through.ok());
    EXPECT_EQ(through.bytes, direct.bytes);
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(ahead.size(), file.size());
}

}  // namespace
}  // namespace tools
