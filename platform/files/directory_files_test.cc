#include "platform/files/directory_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform {
namespace {

namespace fs = std::filesystem;

class DirectoryFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/quendaro-dir-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // The iterator yields hidden names as well, so a forgotten temporary shows up here. Its order
    // is unspecified, hence the sort.
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

TEST_F(DirectoryFilesTest, ListsTheRegularFilesOfOneKindWithWhatTellsAChange) {
  std::ofstream(dir_ + "/b.ics") << "bb";
  std::ofstream(dir_ + "/a.ics") << "a";
  std::ofstream(dir_ + "/.hidden.ics") << "x";
  std::ofstream(dir_ + "/notes.txt") << "x";
  // The folder and the link both carry the wanted suffix, so only their file type can keep them
  // out of the list.
  fs::create_directory(dir_ + "/folder.ics");
  fs::create_symlink(dir_ + "/a.ics", dir_ + "/link.ics");
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(ListDirectory(dir_, ".ics", &entries), 0);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "a.ics");
  EXPECT_EQ(entries[1].name, "b.ics");
  EXPECT_EQ(entries[1].size, 2u);
  DirectoryEntry stat;
  ASSERT_EQ(StatFile(dir_, "b.ics", &stat), 0);
  // Equality covers name, size, modification time and inode, so a listing and a single StatFile
  // must agree on all four.
  EXPECT_EQ(stat, entries[1]);
  EXPECT_EQ(ListDirectory(dir_ + "/missing", ".ics", &entries), ENOENT);
}

TEST_F(DirectoryFilesTest, ReplacesFilesWholeAndLeavesNoTemporaryName) {
  std::ofstream(dir_ + "/a.ics") << "old";
  DirectoryEntry before;
  ASSERT_EQ(StatFile(dir_, "a.ics", &before), 0);
  for (const std::size_t count : {std::size_t{2}, std::size_t{40}}) {  // a flush per file; one
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back("f" + std::to_string(i) + ".ics");
    const std::string first = "new " + std::to_string(count);  // the batch holds views
    std::vector<NamedContent> batch{{"a.ics", first}};
    for (const std::string& name : names) batch.push_back({name, name});
    std::string failed;
    ASSERT_EQ(ReplaceManyInDirectory(dir_, batch, &failed), 0) << failed;
    EXPECT_EQ(Read("a.ics"), "new " + std::to_string(count));
    EXPECT_EQ(Read(names.back()), names.back());
    EXPECT_EQ(Names().size(), count == 2 ? 3u : 41u) << "a temporary name is left";
    if (count == 2) {
      DirectoryEntry after;
      ASSERT_EQ(StatFile(dir_, "a.ics", &after), 0);
      EXPECT_NE(after.inode, before.inode) << "replaced in place, not by a rename";
    }
  }
  ASSERT_EQ(SyncDirectory(dir_), 0);

  std::string failed;
  EXPECT_EQ(ReplaceManyInDirectory(dir_, {{"x.ics", "x"}, {"no/such.ics", "y"}}, &failed), ENOENT);
  EXPECT_EQ(failed, "no/such.ics");
  EXPECT_FALSE(fs::exists(dir_ + "/x.ics")) << "a batch that failed renamed nothing";
  EXPECT_EQ(RemoveLeftovers(dir_), 0);
  EXPECT_EQ(ReplaceManyInDirectory(dir_ + "/gone", {{"x.ics", "x"}}, &failed), ENOENT);
  EXPECT_EQ(failed, "") << "the directory itself, not a file of it, failed";
}

TEST_F(DirectoryFilesTest, RemovesFilesAndWhatACutReplacementLeft) {
  std::ofstream(dir_ + "/a.ics") << "a";
  // A process id no process has (above the kernel's limit), and our own.
  std::ofstream(dir_ + "/.quendaro-new-2147483647-b.ics") << "half";
  const std::string ours = ".quendaro-new-" + std::to_string(::getpid()) + "-c.ics";
  std::ofstream(dir_ + "/" + ours) << "being written";
  // Only the file with the unused process id counts. The other carries the id of this test, which
  // is running, and stays.
  EXPECT_EQ(RemoveLeftovers(dir_), 1);
  EXPECT_TRUE(fs::exists(dir_ + "/" + ours)) << "a running writer's file was removed";
  fs::remove(dir_ + "/" + ours);
  EXPECT_EQ(RemoveFromDirectory(dir_, "a.ics"), 0);
  EXPECT_EQ(RemoveFromDirectory(dir_, "a.ics"), 0) << "a file already gone is no error";
  EXPECT_TRUE(Names().empty());
  std::string content;
  std::ofstream(dir_ + "/big") << std::string(100, 'x');
  // The limit is inclusive: 100 bytes are too many for 99 and just fit 100.
  EXPECT_EQ(ReadSmallFile(dir_ + "/big", 99, &content), EFBIG);
  EXPECT_EQ(ReadSmallFile(dir_ + "/big", 100, &content), 0);
  EXPECT_EQ(content.size(), 100u);
}

// Only a regular file is read: a link is never followed and a FIFO never
// waited on.
TEST_F(DirectoryFilesTest, ReadsNothingButARegularFile) {
  std::ofstream(dir_ + "/file") << "mine";
  ASSERT_EQ(::symlink((dir_ + "/file").c_str(), (dir_ + "/link").c_str()), 0);
  // The FIFO has no writer, so a plain blocking open for reading would hang the test here.
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  fs::create_directory(dir_ + "/directory");
  // Starts non-empty so that the check after the three refusals proves the old text was cleared.
  std::string content = "old";
  EXPECT_EQ(ReadSmallFile(dir_ + "/link", 100, &content), ELOOP);
  EXPECT_EQ(ReadSmallFile(dir_ + "/fifo", 100, &content), EINVAL);
  EXPECT_EQ(ReadSmallFile(dir_ + "/directory", 100, &content), EISDIR);
  EXPECT_TRUE(content.empty());
  EXPECT_EQ(ReadSmallFile(dir_ + "/file", 100, &content), 0);
  EXPECT_EQ(content, "mine");
}

}  // namespace
}  // namespace platform
