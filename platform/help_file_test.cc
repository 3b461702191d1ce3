#include "platform/help_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A scratch directory tree, the current directory moved into "cwd" and PATH
// set for the test; all put back afterwards.
class HelpFileSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quendaro-help-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "cwd");
    fs::create_directories(root_ / "bin1");
    fs::create_directories(root_ / "bin2");
    old_cwd_ = fs::current_path();
    const char* path = std::getenv("PATH");
    old_path_ = path != nullptr ? path : "";
    fs::current_path(root_ / "cwd");
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    ::setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(root_);
  }
  void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  void SetPath(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }

  fs::path root_;
  fs::path old_cwd_;
  std::string old_path_;
  PathHelpFiles files_;
};

TEST_F(HelpFileSearch, CurrentDirectoryFirstThenEachPathEntryInOrder) {
  SetPath((root_ / "bin1").string() + ":" + (root_ / "bin2").string());
  Write(root_ / "bin2" / "QUENDARO.HLP", "from bin2");
  EXPECT_EQ(files_.Read("QUENDARO.HLP"), "from bin2");
  Write(root_ / "bin1" / "QUENDARO.HLP", "from bin1");
  EXPECT_EQ(files_.Read("QUENDARO.HLP"), "from bin1");
  Write(root_ / "cwd" / "QUENDARO.HLP", "from here");
  EXPECT_EQ(files_.Read("QUENDARO.HLP"), "from here");
}

TEST_F(HelpFileSearch, MissingUnreadableOrOddFilesAreNotFound) {
  SetPath((root_ / "bin1").string() + "::" + (root_ / "bin2").string());
  EXPECT_EQ(files_.Read("QUENDARO.HLP"), std::nullopt);
  fs::create_directories(root_ / "bin1" / "QUENDARO.HLP");  // a directory of that name
  EXPECT_EQ(files_.Read("QUENDARO.HLP"), std::nullopt);
  Write(root_ / "bin2" / "BIG.HLP", std::string(kMaxHelpFileBytes + 1, 'x'));
  EXPECT_EQ(files_.Read("BIG.HLP"), std::nullopt);
  Write(root_ / "bin2" / "FIT.HLP", std::string(kMaxHelpFileBytes, 'x'));
  EXPECT_EQ(files_.Read("FIT.HLP")->size(), kMaxHelpFileBytes);
  if (::geteuid() != 0) {  // root reads anything
    Write(root_ / "bin2" / "LOCKED.HLP", "secret");
    ::chmod((root_ / "bin2" / "LOCKED.HLP").c_str(), 0);
    EXPECT_EQ(files_.Read("LOCKED.HLP"), std::nullopt);
  }
}

TEST_F(HelpFileSearch, NameWithADirectoryPartIsNeverOpened) {
  Write(root_ / "OUTSIDE.HLP", "outside");
  SetPath((root_ / "bin1").string());
  for (const char* name : {"../OUTSIDE.HLP", "/etc/passwd", "..\\OUTSIDE.HLP", "C:OUTSIDE.HLP", ""}) {
    EXPECT_EQ(files_.Read(name), std::nullopt) << name;
  }
}

TEST(InMemoryHelpFiles, ActsLikeTheDisk) {
  InMemoryHelpFiles files;
  files.files["A.HLP"] = "text";
  files.files["sub/A.HLP"] = "text";
  EXPECT_EQ(files.Read("A.HLP"), "text");
  EXPECT_EQ(files.Read("B.HLP"), std::nullopt);
  EXPECT_EQ(files.Read("sub/A.HLP"), std::nullopt);
}

}  // namespace
}  // namespace platform
