/*
 * Checks the search on a real directory tree, the list of places as a plain table, and the map
 * version by itself. The fixture changes state that the whole process shares (the current
 * directory and two environment variables), so the tests that use it cannot run side by side in
 * one process. Files of the same name get different texts in different places, so the text that
 * Read returns tells which place answered.
 */
#include "platform/help_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A scratch directory tree, the current directory moved into "cwd", PATH and
// XDG_DATA_DIRS set for the test; all put back afterwards. No place outside the
// tree is searched: the binary is taken to be root/prefix/bin/quendaro.
class HelpFileSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quendaro-help-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "cwd");
    fs::create_directories(root_ / "bin1");
    fs::create_directories(root_ / "bin2");
    // Taken before the move into cwd, as TearDown has to lead back to where the process was.
    old_cwd_ = fs::current_path();
    const char* path = std::getenv("PATH");
    old_path_ = path != nullptr ? path : "";
    const char* data = std::getenv("XDG_DATA_DIRS");
    // An unset variable is kept apart from an empty one, so that TearDown can unset it again.
    old_data_dirs_ = data != nullptr ? std::optional<std::string>(data) : std::nullopt;
    ::setenv("XDG_DATA_DIRS", (root_ / "xdg").c_str(), 1);
    fs::current_path(root_ / "cwd");
    fs::create_directories(root_ / "prefix" / "bin");
    // realpath needs a file that exists, so an empty one takes the binary's place. It must be
    // there before files_ is built, because the constructor resolves the path at once; otherwise
    // executable_ would stay empty and prefix/share/quendaro would not be searched.
    Write(root_ / "prefix" / "bin" / "quendaro", "");
    files_.emplace((root_ / "prefix" / "bin" / "quendaro").string());
  }
  void TearDown() override {
    // The process leaves the tree first, so that its current directory is not one that remove_all
    // deletes.
    fs::current_path(old_cwd_);
    ::setenv("PATH", old_path_.c_str(), 1);
    if (old_data_dirs_) {
      ::setenv("XDG_DATA_DIRS", old_data_dirs_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_DIRS");
    }
    fs::remove_all(root_);
  }
  void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  void SetPath(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }

  fs::path root_;
  fs::path old_cwd_;
  std::string old_path_;
  std::optional<std::string> old_data_dirs_;
  std::optional<PathHelpFiles> files_;
};

TEST_F(HelpFileSearch, CurrentDirectoryFirstThenEachPathEntryInOrder) {
  SetPath((root_ / "bin1").string() + ":" + (root_ / "bin2").string());
  // The files are added from the last place to the first, so each new one has to win over those
  // already there. The same object finds them all, which shows that it keeps no earlier result.
  Write(root_ / "bin2" / "QUENDARO.HLP", "from bin2");
  EXPECT_EQ(files_->Read("QUENDARO.HLP"), "from bin2");
  Write(root_ / "bin1" / "QUENDARO.HLP", "from bin1");
  EXPECT_EQ(files_->Read("QUENDARO.HLP"), "from bin1");
  Write(root_ / "cwd" / "QUENDARO.HLP", "from here");
  EXPECT_EQ(files_->Read("QUENDARO.HLP"), "from here");
}

TEST_F(HelpFileSearch, InstalledDataFolderOfTheRealBinaryThenTheDataDirectories) {
  SetPath((root_ / "bin1").string());
  fs::create_directories(root_ / "xdg" / "quendaro");
  Write(root_ / "xdg" / "quendaro" / "QUENDARO.HLP", "from the data directories");
  // There is no prefix/share/quendaro yet, so the search runs on to the data directories.
  EXPECT_EQ(files_->Read("QUENDARO.HLP"), "from the data directories");
  // Reached through a link from elsewhere, the binary still finds the folder
  // of its own installation, which comes before the data directories.
  fs::create_directories(root_ / "prefix" / "share" / "quendaro");
  Write(root_ / "prefix" / "share" / "quendaro" / "QUENDARO.HLP", "installed");
  fs::create_directories(root_ / "links");
  fs::create_symlink(root_ / "prefix" / "bin" / "quendaro", root_ / "links" / "q");
  // The link resolves to prefix/bin/quendaro. Taken as written, root/links/q would lead to
  // root/share/quendaro, where there is nothing.
  PathHelpFiles linked((root_ / "links" / "q").string());
  EXPECT_EQ(linked.Read("QUENDARO.HLP"), "installed");
  // PATH comes before the installation's folder, so this copy now hides the installed one.
  Write(root_ / "bin1" / "QUENDARO.HLP", "from PATH");
  EXPECT_EQ(linked.Read("QUENDARO.HLP"), "from PATH");
}

TEST(HelpDirectories, OrderOfThePlaces) {
  struct Case {
    const char* path;
    std::string executable;
    const char* data_dirs;
    std::vector<std::string> places;
  };
  const Case cases[] = {
      {"/a:/b", "/opt/q/bin/quendaro", "/d1:/d2",
       {"", "/a", "/b", "/opt/q/share/quendaro", "/d1/quendaro", "/d2/quendaro"}},
      // No PATH, binary not found, no data directories: the defaults.
      {nullptr, "", nullptr, {"", "/usr/local/share/quendaro", "/usr/share/quendaro"}},
      {"/a", "", "", {"", "/a", "/usr/local/share/quendaro", "/usr/share/quendaro"}},
      // Empty PATH entries are the current directory; each place once;
      // relative data directories are not used.
      {":/a::/a", "/usr/bin/quendaro", "rel:/usr/share:",
       {"", "/a", "/usr/share/quendaro"}},
  };
  // In the last row ":/a::/a" splits into "", "/a", "" and "/a", of which only "/a" is new after
  // the current directory. The binary in /usr/bin gives /usr/share/quendaro, so the data entry
  // /usr/share adds nothing more, and "rel" and the empty last entry are passed over.
  for (const Case& c : cases) {
    EXPECT_EQ(HelpDirectories(c.path, c.executable, c.data_dirs), c.places)
        << (c.path ? c.path : "(no PATH)") << " | " << c.executable;
  }
}

TEST_F(HelpFileSearch, MissingUnreadableOrOddFilesAreNotFound) {
  SetPath((root_ / "bin1").string() + "::" + (root_ / "bin2").string());
  EXPECT_EQ(files_->Read("QUENDARO.HLP"), std::nullopt);
  // A directory can be opened for reading, so it is the S_ISREG check that turns this one down.
  fs::create_directories(root_ / "bin1" / "QUENDARO.HLP");  // a directory of that name
  EXPECT_EQ(files_->Read("QUENDARO.HLP"), std::nullopt);
  // The limit itself is allowed: 65537 bytes are refused, 65536 are read.
  Write(root_ / "bin2" / "BIG.HLP", std::string(kMaxHelpFileBytes + 1, 'x'));
  EXPECT_EQ(files_->Read("BIG.HLP"), std::nullopt);
  Write(root_ / "bin2" / "FIT.HLP", std::string(kMaxHelpFileBytes, 'x'));
  EXPECT_EQ(files_->Read("FIT.HLP")->size(), kMaxHelpFileBytes);
  if (::geteuid() != 0) {  // root reads anything
    Write(root_ / "bin2" / "LOCKED.HLP", "secret");
    ::chmod((root_ / "bin2" / "LOCKED.HLP").c_str(), 0);
    EXPECT_EQ(files_->Read("LOCKED.HLP"), std::nullopt);
  }
}

TEST_F(HelpFileSearch, NameWithADirectoryPartIsNeverOpened) {
  Write(root_ / "OUTSIDE.HLP", "outside");
  SetPath((root_ / "bin1").string());
  // Seen from cwd, ../OUTSIDE.HLP does exist, so nullopt shows that the name was refused and not
  // merely missing. The backslash and the colon are refused too, though in a POSIX file name they
  // are ordinary characters.
  for (const char* name : {"../OUTSIDE.HLP", "/etc/passwd", "..\\OUTSIDE.HLP", "C:OUTSIDE.HLP", ""}) {
    EXPECT_EQ(files_->Read(name), std::nullopt) << name;
  }
}

TEST(InMemoryHelpFiles, ActsLikeTheDisk) {
  InMemoryHelpFiles files;
  files.files["A.HLP"] = "text";
  // This key is in the map, so the nullopt for it below comes from the name check and not from a
  // failed lookup.
  files.files["sub/A.HLP"] = "text";
  EXPECT_EQ(files.Read("A.HLP"), "text");
  EXPECT_EQ(files.Read("B.HLP"), std::nullopt);
  EXPECT_EQ(files.Read("sub/A.HLP"), std::nullopt);
}

}  // namespace
}  // namespace platform
