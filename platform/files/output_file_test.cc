/*
 * Runs OutputFile on real files in a fresh directory under /tmp, which TearDown removes with all
 * it holds. Counting the directory's entries shows whether a temporary file was left behind, which
 * reading the target would not reveal. One test covers the replacement of a regular file, the
 * other writing in place and the errors Open returns.
 */
#include "platform/files/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace platform {
namespace {

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quendaro-output-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }
  std::string Text(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int Entries() const {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++n;
    return n;
  }

  std::string dir_;
};

// A regular file takes its new contents whole, only when they are finished:
// until then, and after a run that never finishes, the old file is as it was.
TEST_F(OutputFileTest, ARegularFileChangesOnlyWhenTheOutputIsFinished) {
  std::ofstream(PathOf("out.txt")) << "old";
  ::chmod(PathOf("out.txt").c_str(), 0640);
  {
    OutputFile out;
    ASSERT_EQ(out.Open(PathOf("out.txt")), 0);
    ASSERT_EQ(out.Write("new "), 0);
    // The bytes written so far are in the temporary file, so the target still reads as before.
    EXPECT_EQ(Text("out.txt"), "old");
    // Given up without Finish: the temporary file goes, the old one stays.
  }
  EXPECT_EQ(Text("out.txt"), "old");
  EXPECT_EQ(Entries(), 1);
  OutputFile out;
  ASSERT_EQ(out.Open(PathOf("out.txt")), 0);
  ASSERT_EQ(out.Write("new "), 0);
  ASSERT_EQ(out.Write("text"), 0);
  ASSERT_EQ(out.Finish(), 0);
  EXPECT_EQ(Text("out.txt"), "new text");
  EXPECT_EQ(Entries(), 1);
  struct stat status {};
  ASSERT_EQ(::stat(PathOf("out.txt").c_str(), &status), 0);
  // The replacement is a new file, so 0640 here shows that Open copied the old mode and did not
  // leave mkostemp's 0600.
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(OutputFileTest, WritesFifosInPlaceAndRefusesDirectories) {
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  std::string read;
  // Opening a FIFO for writing waits until someone reads it, so the reader needs a thread of its
  // own, started before Open.
  std::thread reader([&] {
    std::ifstream in(PathOf("fifo"), std::ios::binary);
    read.assign(std::istreambuf_iterator<char>(in), {});
  });
  {
    // Finish leaves the descriptor of a file written in place open. The reader sees the end of the
    // data only when the destructor closes it, so this block must end before the join.
    OutputFile out;
    ASSERT_EQ(out.Open(PathOf("fifo")), 0);
    ASSERT_EQ(out.Write("through the FIFO"), 0);
    ASSERT_EQ(out.Finish(), 0);
  }
  reader.join();
  EXPECT_EQ(read, "through the FIFO");
  EXPECT_EQ(Entries(), 1);

  std::filesystem::create_directory(PathOf("dir"));
  OutputFile out;
  EXPECT_EQ(out.Open(PathOf("dir")), EISDIR);
  // lstat gives ENOENT, which Open takes for a new file; the error comes from mkostemp, as there
  // is no directory to hold the temporary file.
  EXPECT_EQ(out.Open(PathOf("missing/out.txt")), ENOENT);
}

}  // namespace
}  // namespace platform
