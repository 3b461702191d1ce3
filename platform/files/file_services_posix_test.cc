/*
 * Checks the POSIX file services against real files in a temporary directory made anew for each
 * test. Files are set up and read back with plain streams, so the services are not checked by
 * their own reads alone. Another program is played by a second PosixFileServices object, or by a
 * forked child, and the sharing locks keep the two apart. The limits on file size and the FIFO
 * cases are arranged so that a failure ends the test instead of killing or hanging it.
 */
#include "platform/files/file_services_posix.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {
namespace {

// The code 5 alone is any refused access; the extended 32 tells that another holder is the reason.
const DosError kSharing{5, 32};

class PosixFileServicesTest : public ::testing::Test {
 protected:
  // mkdtemp writes the name it chose over the X's, so the pattern must be an array that can be
  // changed.
  void SetUp() override {
    char pattern[] = "/tmp/quendaro-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // Runs before files_ is destroyed, so a handle that a test left open outlives the name of its
  // file, which POSIX allows.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

  void PutFile(const std::string& name, const std::string& text) const {
    std::ofstream(PathOf(name), std::ios::binary) << text;
  }
  std::string FileText(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Uses EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value;
  // after a failure the caller gets kNoFile.
  FileHandle MustOpen(const std::string& name, Access access = Access::kReadWrite,
                      Sharing sharing = Sharing::kDenyWrite) {
    FileHandle handle = kNoFile;
    EXPECT_EQ(files_.Open(PathOf(name), access, sharing, &handle), DosError{}) << name;
    return handle;
  }

  PosixFileServices files_;
  std::string dir_;
};

TEST_F(PosixFileServicesTest, MissingFileAndMissingDirectoryHaveTheirDosNumbers) {
  // Any value but kNoFile would do: a refused open must overwrite it, so that no caller goes on
  // with a stale handle.
  FileHandle handle = 7;
  EXPECT_EQ(files_.Open(PathOf("NONE.DAT"), Access::kReadWrite, Sharing::kDenyWrite, &handle),
            (DosError{2, 2}));
  EXPECT_EQ(handle, kNoFile);
  // The system reports ENOENT in both cases; it is the missing parent directory NODIR that turns 2
  // into 3.
  EXPECT_EQ(files_.Open(PathOf("NODIR/NONE.DAT"), Access::kReadOnly, Sharing::kCompatibility,
                        &handle),
            (DosError{3, 3}));
  EXPECT_EQ(files_.Create(PathOf("NODIR/NEW.DAT"), &handle), (DosError{3, 3}));
  EXPECT_EQ(files_.Open(dir_, Access::kReadOnly, Sharing::kCompatibility, &handle),
            (DosError{5, 257}))
      << "a directory is not a file";
  EXPECT_EQ(files_.Delete(PathOf("NONE.DAT")), (DosError{2, 2}));
}

TEST_F(PosixFileServicesTest, WritesAndReadsAtOffsetsAndSurvivesReopening) {
  FileHandle handle = kNoFile;
  ASSERT_EQ(files_.Create(PathOf("A.DAT"), &handle), DosError{});
  EXPECT_TRUE(files_.WriteAt(handle, 0, "ABCDEF", 6).ok());
  // Starts 4 bytes past the end at 6, so bytes 6 to 9 become zeros and the size becomes 10 + 2 =
  // 12.
  IoResult wrote = files_.WriteAt(handle, 10, "XY", 2);
  EXPECT_TRUE(wrote.ok());
  EXPECT_EQ(wrote.bytes, 2u);
  EXPECT_TRUE(files_.WriteAt(handle, 2, "cd", 2).ok());
  EXPECT_EQ(files_.Commit(handle), DosError{});
  std::uint64_t size = 0;
  EXPECT_EQ(files_.Size(handle, &size), DosError{});
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(files_.Close(handle), DosError{});
  // The length is given because the text holds zero bytes, at the first of which the string would
  // otherwise end.
  EXPECT_EQ(FileText("A.DAT"), std::string("ABcdEF\0\0\0\0XY", 12));

  handle = MustOpen("A.DAT", Access::kReadOnly, Sharing::kCompatibility);
  char buffer[8] = {};
  // Asks for 8 bytes at offset 8 of a 12-byte file, so 4 come: two zeros of the gap, then "XY".
  IoResult read = files_.ReadAt(handle, 8, buffer, sizeof buffer);
  EXPECT_TRUE(read.ok()) << "a read across the end of the file is not an error";
  EXPECT_EQ(read.bytes, 4u);
  EXPECT_EQ(std::string(buffer, 4), std::string("\0\0XY", 4));
  EXPECT_EQ(files_.ReadAt(handle, 100, buffer, 4).bytes, 0u);
  EXPECT_EQ(files_.Close(handle), DosError{});
  // The first close took the handle out of the table, so this one is refused there and cannot
  // close a descriptor that has since been given the same number.
  EXPECT_EQ(files_.Close(handle), (DosError{6, 6})) << "a handle closes once";
}

TEST_F(PosixFileServicesTest, CreateTruncatesAFileNobodyHolds) {
  PutFile("A.DAT", "old contents");
  FileHandle handle = kNoFile;
  ASSERT_EQ(files_.Create(PathOf("A.DAT"), &handle), DosError{});
  // Starts at a wrong value, so that the 0 must come from the call.
  std::uint64_t size = 99;
  EXPECT_EQ(files_.Size(handle, &size), DosError{});
  EXPECT_EQ(size, 0u);
  files_.Close(handle);
}

TEST_F(PosixFileServicesTest, DenyWriteExcludesEveryOtherWriterButNotReaders) {
  PutFile("A.DAT", "kept");
  FileHandle first = MustOpen("A.DAT");
  // A flock lock belongs to the open file, not to the process, so a second object in this same
  // process meets the lock as another program would.
  PosixFileServices other;  // another program, with descriptors of its own
  FileHandle second = 9;
  EXPECT_EQ(other.Open(PathOf("A.DAT"), Access::kReadWrite, Sharing::kDenyWrite, &second),
            kSharing);
  EXPECT_EQ(second, kNoFile);
  // This open asks only for a shared lock, which the exclusive one held by `first` still refuses.
  EXPECT_EQ(other.Open(PathOf("A.DAT"), Access::kReadWrite, Sharing::kCompatibility, &second),
            kSharing);
  // Create takes the lock before it truncates; the other way round the contents would be lost
  // although the call is refused.
  EXPECT_EQ(other.Create(PathOf("A.DAT"), &second), kSharing);
  EXPECT_EQ(FileText("A.DAT"), "kept") << "a refused create must not truncate";

  // Takes no lock at all, so it gets in beside the exclusive holder.
  ASSERT_EQ(other.Open(PathOf("A.DAT"), Access::kReadOnly, Sharing::kCompatibility, &second),
            DosError{});
  char buffer[4];
  EXPECT_EQ(other.ReadAt(second, 0, buffer, 4).bytes, 4u);
  // Refused from the access noted at open, before the system is asked; hence 5 with extended 5 and
  // not a bad handle.
  EXPECT_EQ(other.WriteAt(second, 0, "XXXX", 4).error, (DosError{5, 5}))
      << "a read-only handle cannot write";
  EXPECT_EQ(FileText("A.DAT"), "kept");
  other.Close(second);

  // Closing the first handle lets the next writer in.
  EXPECT_EQ(files_.Close(first), DosError{});
  EXPECT_EQ(other.Open(PathOf("A.DAT"), Access::kReadWrite, Sharing::kDenyWrite, &second),
            DosError{});
  other.Close(second);
}

TEST_F(PosixFileServicesTest, WriterWithoutSharingRulesKeepsDenyWriteOut) {
  PutFile("A.DAT", "x");
  // Holds a shared lock. The deny-write open below needs an exclusive one and is refused, though
  // this writer asked for no protection itself.
  FileHandle writer = MustOpen("A.DAT", Access::kReadWrite, Sharing::kCompatibility);
  PosixFileServices other;
  FileHandle second = kNoFile;
  EXPECT_EQ(other.Open(PathOf("A.DAT"), Access::kReadWrite, Sharing::kDenyWrite, &second),
            kSharing);
  files_.Close(writer);
}

TEST_F(PosixFileServicesTest, ReadOnlyFileRefusesWriteAccess) {
  // Permission bits do not bind the superuser, so the open below would succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  PutFile("A.DAT", "x");
  ASSERT_EQ(::chmod(PathOf("A.DAT").c_str(), 0444), 0);
  FileHandle handle = kNoFile;
  EXPECT_EQ(files_.Open(PathOf("A.DAT"), Access::kReadWrite, Sharing::kDenyWrite, &handle),
            (DosError{5, 5}));
}

// Run in a child: the process may not write a file past 4 KiB.
int WritePastTheSizeLimit(const std::string& path) {
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  // The hard limit goes down too, and an ordinary process cannot raise it again, so this must not
  // run in the test process itself.
  limit.rlim_cur = limit.rlim_max = 4096;
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
  PosixFileServices files;
  FileHandle handle = kNoFile;
  if (!files.Create(path, &handle).ok()) return 3;
  // Lies wholly past the limit of 4096, so nothing is stored. With SIGXFSZ ignored the write
  // returns an error; the signal's default action would end the process.
  IoResult wrote = files.WriteAt(handle, 8192, "data", 4);
  // Exit codes: 0 as expected, 1 a wrong result from the write, 2 or 3 when the limit or the file
  // could not be set up.
  return wrote.error == DosError{39, 39} && wrote.bytes == 0 ? 0 : 1;
}

// A file that may grow no further (here: past the process's file size limit)
// is a full disk, as DOS reports it.
TEST_F(PosixFileServicesTest, WritePastTheSizeLimitIsDiskFull) {
  // EXPECT_EXIT runs the statement in a child process, so the lowered limit ends with it.
  EXPECT_EXIT(::_exit(WritePastTheSizeLimit(PathOf("A.DAT"))), ::testing::ExitedWithCode(0), "");
}

// Only a regular file, or nothing, under the name is opened: a link is never
// followed (what it points to stays as it was, also on create), and a FIFO, a
// device or a directory is refused at once instead of being waited on.
TEST_F(PosixFileServicesTest, NamesThatHoldNoRegularFileAreRefused) {
  const std::string outside = PathOf("outside.txt");
  PutFile("outside.txt", "foreign");
  ASSERT_EQ(::symlink(outside.c_str(), PathOf("LINK.DAT").c_str()), 0);
  // Its target does not exist: a create that followed the link would make absent.txt, which is
  // checked for at the end.
  ASSERT_EQ(::symlink(PathOf("absent.txt").c_str(), PathOf("DANGLING.DAT").c_str()), 0);
  ASSERT_EQ(::mkfifo(PathOf("FIFO.DAT").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(PathOf("DIR.DAT").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("/dev/null", PathOf("DEVLINK.DAT").c_str()), 0);
  const DosError kLink{5, 256};
  const DosError kNotFile{5, 257};
  struct Case {
    std::string path;
    DosError refusal;
  };
  // DEVLINK.DAT leads to a device but counts as a link, since the name itself is looked at and not
  // its target.
  const Case cases[] = {{PathOf("LINK.DAT"), kLink},     {PathOf("DANGLING.DAT"), kLink},
                        {PathOf("FIFO.DAT"), kNotFile},  {PathOf("DIR.DAT"), kNotFile},
                        {PathOf("DEVLINK.DAT"), kLink},  {"/dev/null", kNotFile}};
  ::alarm(10);  // a FIFO that is waited on fails the test instead of hanging it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (Access access : {Access::kReadWrite, Access::kReadOnly}) {
      for (Sharing sharing : {Sharing::kDenyWrite, Sharing::kCompatibility}) {
        FileHandle handle = 7;
        EXPECT_EQ(files_.Open(c.path, access, sharing, &handle), c.refusal);
        EXPECT_EQ(handle, kNoFile);
      }
    }
    // Create is tried only on names inside the test directory; /dev/null, which belongs to the
    // system, is only opened.
    if (c.path.rfind(dir_, 0) == 0) {
      FileHandle handle = 7;
      EXPECT_EQ(files_.Create(c.path, &handle), c.refusal);
      EXPECT_EQ(handle, kNoFile);
    }
  }
  ::alarm(0);
  EXPECT_EQ(FileText("outside.txt"), "foreign") << "a link's target is never truncated";
  EXPECT_FALSE(std::filesystem::exists(PathOf("absent.txt"))) << "nor made";
  struct stat status {};
  ASSERT_EQ(::lstat(PathOf("LINK.DAT").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link itself stays";
  // Exists looks at the link and not through it, so the name is taken even though the target is
  // missing.
  EXPECT_TRUE(files_.Exists(PathOf("DANGLING.DAT"))) << "a link takes its name";
}

TEST_F(PosixFileServicesTest, DeleteExistsAndFullPath) {
  PutFile("A.DAT", "x");
  EXPECT_TRUE(files_.Exists(PathOf("A.DAT")));
  EXPECT_FALSE(files_.Exists(dir_)) << "a directory is not a file";
  EXPECT_EQ(files_.Delete(PathOf("A.DAT")), DosError{});
  EXPECT_FALSE(files_.Exists(PathOf("A.DAT")));

  // An absolute name comes back as it is, and nothing by that name needs to exist.
  EXPECT_EQ(files_.FullPath("/abs/Q.DAT"), "/abs/Q.DAT");
  std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(files_.FullPath("Q.DAT"), cwd + "/Q.DAT");
  // The leading "./" is dropped, so both spellings give the same full path.
  EXPECT_EQ(files_.FullPath("./Q.DAT"), cwd + "/Q.DAT");
}

// A second copy of the program is another process: it must be refused write
// access while the first one holds the file, and may still read it.
TEST_F(PosixFileServicesTest, SecondProcessCannotWriteWhileFirstHoldsTheFile) {
  PutFile("A.DAT", "first");
  FileHandle first = MustOpen("A.DAT");
  // Two pipes keep the processes in step: over to_parent the child tells that its checks under the
  // lock are done, over to_child the parent tells that it has let go.
  int to_child[2];
  int to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A second program does not share the first one's descriptor (fork would
    // hand it down, lock and all).
    ::close(first);
    PosixFileServices second;
    FileHandle handle = kNoFile;
    // One bit for each failed check. An EXPECT that failed in the child would not be seen by the
    // parent, so the result travels in the exit status; all six bits together make 63, which fits.
    int failures = 0;
    if (second.Open(PathOf("A.DAT"), Access::kReadWrite, Sharing::kDenyWrite, &handle) !=
        kSharing) {
      failures |= 1;
    }
    if (second.Create(PathOf("A.DAT"), &handle) != kSharing) failures |= 2;
    if (second.Open(PathOf("A.DAT"), Access::kReadOnly, Sharing::kCompatibility, &handle) !=
        DosError{}) {
      failures |= 4;
    }
    char buffer[5];
    if (second.ReadAt(handle, 0, buffer, 5).bytes != 5 || std::string(buffer, 5) != "first") {
      failures |= 8;
    }
    second.Close(handle);
    // Once the first copy has let go, the second one may write.
    char signal = 'c';
    // Tells the parent first, then waits; in the other order both sides would wait for each other.
    if (::write(to_parent[1], &signal, 1) != 1 || ::read(to_child[0], &signal, 1) != 1) {
      failures |= 16;
    }
    if (second.Open(PathOf("A.DAT"), Access::kReadWrite, Sharing::kDenyWrite, &handle) !=
        DosError{}) {
      failures |= 32;
    }
    ::_exit(failures);
  }
  char signal = 0;
  // Waits until the child has made its checks, so that the lock is held throughout them.
  ASSERT_EQ(::read(to_parent[0], &signal, 1), 1);
  EXPECT_EQ(FileText("A.DAT"), "first");
  // The lock lasts until every copy of the descriptor is closed. The child closed its own at the
  // start, so this close frees it, and it must come before the byte that sends the child on.
  EXPECT_EQ(files_.Close(first), DosError{});
  ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // A status of 5, for example, is 1 + 4: the write open was not refused as it should be, and the
  // read-only open failed.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bit set): " << WEXITSTATUS(status);
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);
}

}  // namespace
}  // namespace platform
