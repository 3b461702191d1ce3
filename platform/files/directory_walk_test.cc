#include "platform/files/directory_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/input_file.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class DirectoryWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quendaro-walk-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

// The walk gives what the listing gives, unsorted, and tells a hidden name.
TEST_F(DirectoryWalkTest, GivesTheRegularFilesOfOneKindAndTellsAHiddenOne) {
  std::ofstream(dir_ + "/b.ics") << "bb";
  std::ofstream(dir_ + "/a.ics") << "a";
  std::ofstream(dir_ + "/notes.txt") << "x";
  fs::create_directory(dir_ + "/folder.ics");
  fs::create_symlink(dir_ + "/a.ics", dir_ + "/link.ics");
  std::vector<DirectoryEntry> walked;
  bool hidden = true;
  ASSERT_EQ(WalkDirectory(dir_, ".ics", [&](const DirectoryEntry& e) {
              walked.push_back(e);
              return true;
            }, &hidden), 0);
  EXPECT_FALSE(hidden);
  std::sort(walked.begin(), walked.end(),
            [](const DirectoryEntry& x, const DirectoryEntry& y) { return x.name < y.name; });
  std::vector<DirectoryEntry> listed;
  ASSERT_EQ(ListDirectory(dir_, ".ics", &listed), 0);
  EXPECT_EQ(walked, listed);
  ASSERT_EQ(walked.size(), 2u);
  EXPECT_EQ(walked[1].size, 2u);

  std::ofstream(dir_ + "/.quendaro-new-1-a.ics") << "x";
  int given = 0;
  ASSERT_EQ(WalkDirectory(dir_, ".ics", [&](const DirectoryEntry&) { return ++given < 1; },
                          &hidden), 0);
  EXPECT_EQ(given, 1) << "stopped when told";
  ASSERT_EQ(WalkDirectory(dir_, ".ics", [](const DirectoryEntry&) { return true; }, &hidden), 0);
  EXPECT_TRUE(hidden);
  EXPECT_EQ(WalkDirectory(dir_ + "/none", ".ics", [](const DirectoryEntry&) { return true; }),
            ENOENT);
}

// A directory of more files than one batch holds, looked at on several
// threads: every file given once, with its own size, in the directory's
// order, the folders and links among them left out; a stop is a stop.
TEST_F(DirectoryWalkTest, ALargeDirectoryIsGivenWholeAcrossBatches) {
  constexpr int kFiles = 9000;
  for (int i = 0; i < kFiles; ++i) {
    std::ofstream(dir_ + "/" + std::to_string(i) + ".ics") << std::string(i % 97, 'x');
    if (i % 1000 == 0) {
      fs::create_directory(dir_ + "/folder" + std::to_string(i) + ".ics");
      fs::create_symlink(dir_ + "/0.ics", dir_ + "/link" + std::to_string(i) + ".ics");
    }
  }
  std::vector<DirectoryEntry> walked;
  ASSERT_EQ(WalkDirectory(dir_, ".ics", [&](const DirectoryEntry& e) {
              walked.push_back(e);
              return true;
            }), 0);
  ASSERT_EQ(walked.size(), static_cast<std::size_t>(kFiles));
  for (const DirectoryEntry& e : walked) {
    const int i = std::stoi(e.name);
    EXPECT_EQ(e.size, static_cast<std::uint64_t>(i % 97)) << e.name;
  }
  std::sort(walked.begin(), walked.end(),
            [](const DirectoryEntry& x, const DirectoryEntry& y) { return x.name < y.name; });
  std::vector<DirectoryEntry> listed;
  ASSERT_EQ(ListDirectory(dir_, ".ics", &listed), 0);
  EXPECT_EQ(walked, listed);

  int given = 0;
  ASSERT_EQ(WalkDirectory(dir_, ".ics", [&](const DirectoryEntry&) { return ++given < 5000; }), 0);
  EXPECT_EQ(given, 5000) << "stopped when told, in the second batch";
}

// A file read front to back in pieces; a link, a folder or nothing refused.
TEST_F(DirectoryWalkTest, AnInputFileIsReadInPiecesAndOnlyWhenItIsARegularFile) {
  const std::string text(100000, 'q');
  std::ofstream(dir_ + "/big") << text;
  InputFile in;
  ASSERT_EQ(in.Open(dir_ + "/big"), 0);
  EXPECT_EQ(in.size(), text.size());
  std::string back;
  char piece[4096];
  int error = 0;
  for (long got; (got = in.Read(piece, sizeof piece, &error)) > 0;) back.append(piece, got);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(back, text);
  fs::create_symlink(dir_ + "/big", dir_ + "/link");
  fs::create_directory(dir_ + "/folder");
  for (const auto& [name, expected] : {std::pair{"link", ELOOP}, std::pair{"folder", EISDIR},
                                       std::pair{"none", ENOENT}}) {
    InputFile other;
    EXPECT_EQ(other.Open(dir_ + "/" + name), expected) << name;
  }
}

}  // namespace
}  // namespace platform
