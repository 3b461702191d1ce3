// Damaged and hostile file sets under the whole program, each run in a child
// process with an alarm and a limit on its address space: a key that leads to
// another day, a free list into a remark in use, slot counts that lie, links
// and FIFOs in place of the files, sparse files that claim 2^31 slots or
// blocks, an empty data file beside a memo file that holds remarks. For each
// the program reports it (before the opening screen when the open can tell),
// writes nothing, leaves every file outside its directory alone, never hangs
// and stays within its memory; so does `quendaro-files check`. A key that
// leads astray is the one damage the program mends itself: it rebuilds the
// key and shows each day its own record.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "screen/key_codes.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "storage/byte_coding.h"
#include "tests/program_harness.h"
#include "tests/reliability_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using reliability::kDataName;
using reliability::kKeyName;
using reliability::kMemoName;

constexpr std::int32_t kToday = 82538;           // 21 December 2026, the harness's clock
constexpr std::int32_t kThirdDecember = 82520;   // 3 December 2026
constexpr std::int32_t kTomorrow = kToday + 1;
constexpr std::uint32_t kClaimed = 0x80000000u;  // 2^31 slots or blocks
constexpr int kSeconds = 20;                     // a run that takes longer hangs
constexpr rlim_t kAddressSpace = rlim_t{1} << 30;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// Every line of the day carries its date, so that a frame that shows it can
// be told by its text.
std::string Marker(std::int32_t date) { return "D" + std::to_string(date); }

reliability::Day MarkedDay(std::int32_t date, int remark_length) {
  reliability::Day day = reliability::BlankDay(date);
  const std::string marker = Marker(date);
  for (int slot = 0; slot < storage::kSlotsPerDay; ++slot) {
    day.replace(4 + slot * storage::kLineLength, marker.size(), marker);
  }
  day[storage::kRecordLength - 2] = day[storage::kRecordLength - 1] = 24;
  for (int i = 0; i < remark_length; ++i) day[storage::kRecordLength + i] = 'r';
  return day;
}

// What stands under a name: its kind, and for a regular file its length, its
// time of change and its bytes (the first and last MiB of a long one: a sparse
// file may be terabytes long).
std::string StateOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return "absent";
  if (S_ISLNK(status.st_mode)) {
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    return "link to " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  if (S_ISFIFO(status.st_mode)) return "fifo";
  if (S_ISDIR(status.st_mode)) return "directory";
  std::string state = "file of " + std::to_string(status.st_size) + " bytes changed at " +
                      std::to_string(status.st_mtim.tv_sec) + "." +
                      std::to_string(status.st_mtim.tv_nsec) + ": ";
  constexpr std::size_t kPiece = 1 << 20;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return state + "unreadable";
  std::string bytes(kPiece, '\0');
  const auto size = static_cast<std::uint64_t>(status.st_size);
  for (std::uint64_t at : {std::uint64_t{0}, size > kPiece ? size - kPiece : 0}) {
    const ssize_t n = ::pread(fd, bytes.data(), kPiece, static_cast<off_t>(at));
    state += std::to_string(std::hash<std::string>{}(bytes.substr(0, n > 0 ? n : 0))) + " ";
  }
  ::close(fd);
  return state;
}

// Every name in a directory and its state.
std::map<std::string, std::string> DirectoryState(const std::string& directory) {
  std::map<std::string, std::string> states;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    states[entry.path().filename().string()] = StateOf(entry.path().string());
  }
  return states;
}

void Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// What a run in the child saw and said.
struct ChildRun {
  bool ended = false;        // exited by itself (not killed by the alarm or a signal)
  int exit_status = -1;
  std::string standard_error;
  bool opening_screen_shown = false;
  std::vector<std::int32_t> days_shown;  // whose lines a frame showed
};

constexpr std::int32_t kDays[] = {kToday, kThirdDecember, kTomorrow};

// Runs `body` in a child process, under the alarm and the limit on its
// address space: what it writes to the descriptor it is given, and how it
// ended (exited by itself, and with which status).
struct ChildEnd {
  bool exited = false;
  int status = -1;
  std::string output;
};

ChildEnd InChild(const std::function<void(int out)>& body) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    ::close(pipe_ends[0]);
    ::alarm(kSeconds);
    // (The sanitizers reserve more address space than any limit would allow.)
    if (!kSanitized) {
      struct rlimit limit {};
      limit.rlim_cur = limit.rlim_max = kAddressSpace;
      ::setrlimit(RLIMIT_AS, &limit);
    }
    body(pipe_ends[1]);
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  ChildEnd end;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    end.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  end.exited = WIFEXITED(status);
  end.status = end.exited ? WEXITSTATUS(status) : -1;
  return end;
}

ChildRun RunInChild(program_tests::ProgramHarness& harness, const std::vector<int>& keys) {
  const ChildEnd end = InChild([&](int out) {
    const program_tests::RunResult run = harness.Run(keys);
    std::string text = std::to_string(run.exit_status) + "\n";
    bool opening = false;
    std::string shown;
    for (const platform::CellBuffer& frame : run.frames) {
      std::string all;
      for (int row = 1; row <= 25; ++row) all += frame.RowText(row) + "\n";
      opening |= all.find(" PRESS ANY KEY ") != std::string::npos;
      for (std::int32_t date : kDays) {
        if (all.find(Marker(date)) != std::string::npos &&
            shown.find(Marker(date)) == std::string::npos) {
          shown += Marker(date) + " ";
        }
      }
    }
    text += (opening ? "1\n" : "0\n") + shown + "\n" + run.standard_error;
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(out, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  });
  ChildRun run;
  run.ended = end.exited && end.status == 0;
  const std::string& text = end.output;
  std::size_t line = text.find('\n');
  if (!run.ended || line == std::string::npos) return run;
  run.exit_status = std::stoi(text.substr(0, line));
  std::size_t next = text.find('\n', line + 1);
  run.opening_screen_shown = text.substr(line + 1, next - line - 1) == "1";
  std::size_t shown_end = text.find('\n', next + 1);
  for (std::int32_t date : kDays) {
    if (text.substr(next + 1, shown_end - next - 1).find(Marker(date)) != std::string::npos) {
      run.days_shown.push_back(date);
    }
  }
  run.standard_error = text.substr(shown_end + 1);
  return run;
}

// `quendaro-files check` over the set, in a child as above.
ChildEnd RunCheck(const std::string& directory) {
  return InChild([&](int out) {
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execl(QUENDARO_FILES_BINARY, "quendaro-files", "-C", directory.c_str(), "check",
            static_cast<char*>(nullptr));
    ::_exit(127);
  });
}

struct Damage {
  const char* name;
  // Damages the set in `directory`; `outside` is a directory of foreign files.
  std::function<bool(const std::string& directory, const std::string& outside)> apply;
  const char* named;  // the name the report gives (in the directory)
  int code;
  bool at_open;       // reported before the opening screen
  bool checked = true;  // quendaro-files check reports it today
};

Bytes Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Changes the bytes of one file of the set.
std::function<bool(const std::string&, const std::string&)> Patch(
    const char* name, std::function<void(Bytes&)> change) {
  return [name, change](const std::string& directory, const std::string&) {
    const std::string path = directory + "/" + name;
    Bytes bytes = Read(path);
    change(bytes);
    Write(path, bytes);
    return true;
  };
}

// Replaces a file of the set by a FIFO (or a directory).
std::function<bool(const std::string&, const std::string&)> Replace(const char* name,
                                                                    bool fifo) {
  return [name, fifo](const std::string& directory, const std::string&) {
    const std::string path = directory + "/" + name;
    std::remove(path.c_str());
    return fifo ? ::mkfifo(path.c_str(), 0600) == 0 : ::mkdir(path.c_str(), 0700) == 0;
  };
}

// Makes a file of the set a sparse file of `length` bytes; false when the
// file system cannot hold one that long.
bool Extend(const std::string& path, std::uint64_t length) {
  return ::truncate(path.c_str(), static_cast<off_t>(length)) == 0;
}

// Moves a file of the set outside and leaves a link to it in its place.
bool LinkOutside(const std::string& directory, const std::string& outside, const char* name) {
  const std::string path = directory + "/" + name;
  const std::string target = outside + "/" + name;
  return std::rename(path.c_str(), target.c_str()) == 0 &&
         ::symlink(target.c_str(), path.c_str()) == 0;
}

const Damage kDamages[] = {
    {"memo free list into a remark in use (today's second block)",
     Patch(kMemoName, [](Bytes& b) { storage::PutU32(b.data() + 2, 2); }), kMemoName, 60, false},
    {"two remarks share a memo block (today's chain into 3 December's)",
     Patch(kMemoName, [](Bytes& b) { storage::PutU32(b.data() + 6, 3); }), kMemoName, 60, false},
    {"slot count 0 with the records there",
     Patch(kDataName, [](Bytes& b) { storage::PutU32(b.data() + 5, 0); }), kDataName, 36, true},
    {"slot count one short, the key holding every record",
     Patch(kDataName, [](Bytes& b) { storage::PutU32(b.data() + 5, 2); }), kDataName, 36, true},
    {"memo and key files linked outside, the data file missing",
     [](const std::string& directory, const std::string& outside) {
       return std::remove((directory + "/" + kDataName).c_str()) == 0 &&
              LinkOutside(directory, outside, kMemoName) &&
              LinkOutside(directory, outside, kKeyName);
     },
     kKeyName, 5, true},
    {"data file linked outside",
     [](const std::string& directory, const std::string& outside) {
       return LinkOutside(directory, outside, kDataName);
     },
     kDataName, 5, true},
    {"FIFO for the data file", Replace(kDataName, true), kDataName, 5, true},
    {"FIFO for the memo file", Replace(kMemoName, true), kMemoName, 5, true},
    {"FIFO for the key file", Replace(kKeyName, true), kKeyName, 5, true},
    {"directory for the memo file", Replace(kMemoName, false), kMemoName, 5, true},
    {"sparse data file claiming 2^31 slots",
     [](const std::string& directory, const std::string&) {
       const std::string path = directory + "/" + kDataName;
       Bytes bytes = Read(path);
       storage::PutU32(bytes.data() + 5, kClaimed);
       Write(path, bytes);
       return Extend(path, 265 + std::uint64_t{kClaimed} * 827);
     },
     kDataName, 36, true},
    {"sparse memo file of 2^31 blocks",
     [](const std::string& directory, const std::string&) {
       return Extend(directory + "/" + kMemoName, 6 + std::uint64_t{kClaimed} * 256);
     },
     kMemoName, 60, true},
    {"sparse key file claiming 2^31 blocks",
     [](const std::string& directory, const std::string&) {
       const std::string path = directory + "/" + kKeyName;
       Bytes bytes = Read(path);
       storage::PutU32(bytes.data() + 8, kClaimed);
       Write(path, bytes);
       return Extend(path, (std::uint64_t{kClaimed} + 1) * 512);
     },
     kKeyName, 38, true},
    {"empty data file beside a memo file holding remarks",
     [](const std::string& directory, const std::string&) {
       return Extend(directory + "/" + kDataName, 0);
     },
     kDataName, 36, true},
    {"key root beyond the file",
     Patch(kKeyName, [](Bytes& b) { storage::PutU32(b.data(), 99); }), kKeyName, 38, true},
};

class HostileSets : public ::testing::Test {
 protected:
  // Today (slot 1) with a remark of two blocks (1, 2), 3 December (slot 2)
  // with one of two (3, 4), tomorrow (slot 3) whose remark of one block (5)
  // was blanked again: block 5 is on the free list.
  void SetUp() override {
    outside_ = reliability::MakeTempDirectory("outside");
    reliability::ProgramFiles files;
    quendaro::ThrowingFatalStop fatal;
    storage::AppointmentFile file(files, fatal, reliability::TestClock(), harness_.directory());
    ASSERT_EQ(reliability::OpenAsProgram(file).final_code, 0);
    ASSERT_EQ(reliability::SaveDay(file, MarkedDay(kToday, 375)), 0);
    ASSERT_EQ(reliability::SaveDay(file, MarkedDay(kThirdDecember, 300)), 0);
    ASSERT_EQ(reliability::SaveDay(file, MarkedDay(kTomorrow, 10)), 0);
    ASSERT_EQ(reliability::SaveDay(file, MarkedDay(kTomorrow, 0)), 0);
    file.Close();
    sound_ = reliability::ReadFileSet(harness_.directory());
    ASSERT_EQ(storage::GetU32(sound_.at(kMemoName).data() + 2), 5u) << "block 5 is free";
  }
  void TearDown() override { reliability::RemoveDirectory(outside_); }

  // Puts the sound set back, with a foreign file in the outside directory.
  void Restore() {
    for (const std::string& directory : {harness_.directory(), outside_}) {
      for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::filesystem::remove_all(entry.path());
      }
    }
    for (const auto& [name, bytes] : sound_) Write(harness_.PathOf(name), bytes);
    Write(outside_ + "/foreign.txt", Bytes{'f', 'o', 'r', 'e', 'i', 'g', 'n'});
  }

  // Past the opening screen, today's day sheet, a line typed and a letter
  // put in the remark, saved, out.
  static std::vector<int> SaveToday() {
    using namespace screen::key;
    return {' ', kEnter, 'X', F(5), 'Z', F(10), kCtrlEnter, kCtrlEsc};
  }

  program_tests::ProgramHarness harness_;
  std::string outside_;
  std::map<std::string, Bytes> sound_;
};

TEST_F(HostileSets, EachIsReportedWithNothingWrittenNoHangAndBoundedMemory) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    Restore();
    if (!damage.apply(harness_.directory(), outside_)) {
      std::printf("skipped (this file system cannot hold it): %s\n", damage.name);
      continue;
    }
    const auto before = DirectoryState(harness_.directory());
    const auto outside_before = DirectoryState(outside_);

    const ChildRun run = RunInChild(harness_, SaveToday());
    ASSERT_TRUE(run.ended) << "the program hung or died";
    EXPECT_EQ(run.exit_status, 255) << run.standard_error;
    EXPECT_NE(run.standard_error.find("\n" + harness_.PathOf(damage.named) + "\n"),
              std::string::npos)
        << run.standard_error;
    EXPECT_NE(run.standard_error.find("ERROR CODE:" + std::to_string(damage.code) + " "),
              std::string::npos)
        << run.standard_error;
    EXPECT_NE(run.standard_error.find("quendaro-files check tells more"), std::string::npos)
        << run.standard_error;
    if (damage.at_open) {
      EXPECT_FALSE(run.opening_screen_shown) << "reported at open";
    }
    EXPECT_EQ(DirectoryState(harness_.directory()), before) << "the set was written";
    EXPECT_EQ(DirectoryState(outside_), outside_before) << "a foreign file was changed";

    // The companion's check finds the same damage, reads only, never hangs.
    if (!damage.checked) continue;
    const ChildEnd check = RunCheck(harness_.directory());
    ASSERT_TRUE(check.exited) << "check hung or died: " << check.output;
    EXPECT_NE(check.status, 0) << check.output;
    EXPECT_NE(check.status, 127) << "no " << QUENDARO_FILES_BINARY;
    EXPECT_NE(check.output.find("QUENDARO."), std::string::npos) << check.output;
    EXPECT_EQ(DirectoryState(harness_.directory()), before) << "check wrote the set";
    EXPECT_EQ(DirectoryState(outside_), outside_before) << "check changed a foreign file";
  }
}

// Today's key entry leads to 3 December's record. The day sheet of today must
// not show 3 December's lines, and no save may write over them: the key is
// rebuilt from the records, and today's save goes to today's own record.
TEST_F(HostileSets, AKeyThatLeadsToAnotherDayIsRebuiltAndEachDayKeepsItsOwnRecord) {
  Restore();
  Bytes key = sound_.at(kKeyName);
  // The leaf (block 1) holds 3 December, today, tomorrow: today's entry second.
  ASSERT_EQ(storage::GetU32(key.data() + 512 + 13 + 8), 1u);
  storage::PutU32(key.data() + 512 + 13 + 8, 2);
  Write(harness_.PathOf(kKeyName), key);
  const ChildEnd check = RunCheck(harness_.directory());
  ASSERT_TRUE(check.exited) << check.output;
  EXPECT_EQ(check.status, 1) << "check finds the damage: " << check.output;
  EXPECT_NE(check.output.find("QUENDARO.K01"), std::string::npos) << check.output;

  const ChildRun run = RunInChild(harness_, SaveToday());
  ASSERT_TRUE(run.ended) << "the program hung or died";
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.days_shown, (std::vector<std::int32_t>{kToday})) << "only today's own lines";

  const auto after = reliability::ReadFileSet(harness_.directory());
  const reliability::FileSetFacts facts = reliability::ReadFacts(after);
  ASSERT_TRUE(facts.readable);
  EXPECT_TRUE(facts.key_problems.empty());
  EXPECT_EQ(facts.slot_dates, (std::vector<std::int32_t>{kToday, kThirdDecember, kTomorrow}));
  EXPECT_EQ(facts.slot_records[1], MarkedDay(kThirdDecember, 0).substr(0, storage::kRecordLength))
      << "3 December is as it was";
  EXPECT_NE(facts.slot_records[0], MarkedDay(kToday, 0).substr(0, storage::kRecordLength))
      << "today's save went to today's record";
  reliability::ProgramFiles files;
  quendaro::ThrowingFatalStop fatal;
  storage::AppointmentFile file(files, fatal, reliability::TestClock(), harness_.directory());
  ASSERT_EQ(reliability::OpenAsProgram(file).final_code, 0);
  std::string why;
  EXPECT_TRUE(reliability::KeyAgreesWithData(file, facts, &why)) << why;
}

}  // namespace
