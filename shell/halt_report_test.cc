/*
 * Drives the fatal stop from end to end with test devices and checks what it leaves behind: the
 * last frame, the text for standard error, the exit status and the order of the steps. The
 * fixture's exit throws ProgramExited instead of ending the process, and StopWith turns that into
 * a status. The keys, the exit and the hooks on RunEnd write to one Log, which makes their order
 * comparable. PlainReason is tested on its own, and a death test runs the real process exit.
 */
#include "shell/halt_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "shell/values.h"

namespace quendaro {
namespace {

using testing::HasSubstr;

// Every step of the way out, in the order it happened.
struct Log {
  std::vector<std::string> steps;
};

class LoggingKeys : public platform::KeySource {
 public:
  explicit LoggingKeys(Log& log) : log_(log) {}
  int ReadKey() override {
    log_.steps.push_back("key");
    return 'x';
  }

 private:
  Log& log_;
};

class LoggingExit : public platform::RecordingProgramExit {
 public:
  explicit LoggingExit(Log& log) : log_(log) {}
  // HaltReport calls WriteError, and the log relies on that call reaching this override. The text
  // is passed on to the base class so that standard_error can still be compared.
  void WriteVisibleError(std::string_view text) override {
    log_.steps.push_back("stderr");
    RecordingProgramExit::WriteVisibleError(text);
  }

 private:
  Log& log_;
};

class HaltReportTest : public testing::Test {
 protected:
  HaltReportTest() {
    run_end_.AddCloseHook([this] { log_.steps.push_back("close"); });
    run_end_.SetRestoreTerminal([this] { log_.steps.push_back("restore"); });
  }

  // Stops and returns the exit status.
  int StopWith(const FatalError& error) {
    try {
      halt_.Stop(error);
    } catch (const platform::ProgramExited& exited) {
      return exited.status;
    }
    ADD_FAILURE() << "Stop returned";
    return -1;
  }

  // Members are built in this order: log_ comes before keys_ and exit_, which refer to it, and
  // halt_ comes last because it refers to the devices above it.
  Log log_;
  platform::CellBuffer screen_;
  platform::RecordingDisplay display_;
  LoggingKeys keys_{log_};
  platform::FixedClock clock_{{1991, 3, 2, 16, 5, 9, 44}};
  RunEnd run_end_;
  LoggingExit exit_{log_};
  HaltReport halt_{screen_, display_, keys_, clock_, run_end_, exit_};
};

// The extended error 32 differs from the DOS error 5, so the report shows 32, and PlainReason
// speaks of another copy holding the files, not of a read-only directory.
const FatalError kDataFileError{"/home/user/QUENDARO.DAT", 36, 5, 32};

TEST_F(HaltReportTest, ReportLines) {
  EXPECT_EQ(HaltReportLines(kDataFileError, clock_.Now()),
            (std::vector<std::string>{"03/02/1991 16:05:09", "/home/user/QUENDARO.DAT",
                                      "ERROR CODE:36 INVALID DATA FILE",
                                      "DOS ERROR :32 SHARING VIOLATION"}));
}

// A full disk says so in the window, not only on standard error.
TEST_F(HaltReportTest, FullDiskLinesSayTheDiskIsFull) {
  EXPECT_EQ(HaltReportLines({"/d/QUENDARO.MEM :39", 39, 39, 39}, clock_.Now())[2],
            "ERROR CODE:39 DISK FULL");
}

TEST_F(HaltReportTest, ShowsTheFramedWindowWithTheLines) {
  EXPECT_EQ(StopWith(kDataFileError), kHaltExitStatus);
  const platform::CellBuffer& shown = display_.last_frame;
  EXPECT_THAT(shown.RowText(9), HasSubstr(" Program Halt "));
  EXPECT_EQ(shown.at(9, 5).ch, 0xC9);
  EXPECT_EQ(shown.at(16, 76).ch, 0xBC);
  EXPECT_EQ(shown.at(12, 5).ch, 0xBA);
  // Screen columns count from 1 but string positions from 0, so the text column 7 (frame at 5,
  // plus 2) is position 6. A line is 68 cells wide, columns 7 to 74, padded with blanks that are
  // trimmed before comparing.
  EXPECT_EQ(shown.RowText(11).substr(6, 19), "03/02/1991 16:05:09");
  EXPECT_EQ(TRIM_RIGHT(shown.RowText(12).substr(6, 68)), "/home/user/QUENDARO.DAT");
  EXPECT_EQ(TRIM_RIGHT(shown.RowText(13).substr(6, 68)), "ERROR CODE:36 INVALID DATA FILE");
  EXPECT_EQ(TRIM_RIGHT(shown.RowText(14).substr(6, 68)), "DOS ERROR :32 SHARING VIOLATION");
  EXPECT_EQ(shown.at(13, 10).attr, 0x4F);
  EXPECT_EQ(shown.RowText(17), std::string(80, ' '));  // nothing below the frame
  // DrawWindow only hides the cursor and does not move it; this position comes from
  // RunEnd::Finish, which runs after the window is drawn.
  EXPECT_EQ(shown.cursor.row, 25);
  EXPECT_EQ(shown.cursor.col, 1);
}

TEST_F(HaltReportTest, WithATerminalClosesFilesWaitsForAKeyRestoresThenReports) {
  exit_.terminal_attached = true;
  EXPECT_EQ(StopWith(kDataFileError), kHaltExitStatus);
  // Files are closed before the wait, so they are not held open while the window stays up. The
  // terminal is restored before the report is written, so that the text lands on the restored
  // terminal.
  EXPECT_EQ(log_.steps, (std::vector<std::string>{"close", "key", "restore", "stderr"}));
  EXPECT_EQ(exit_.standard_error,
            "Program Halt\n03/02/1991 16:05:09\n/home/user/QUENDARO.DAT\n"
            "ERROR CODE:36 INVALID DATA FILE\nDOS ERROR :32 SHARING VIOLATION\n"
            "Another copy of the calendar holds these files: only one copy at a time can save.\n");
}

TEST(PlainReason, NamesWhatTheUserCanDo) {
  struct Case {
    FatalError error;
    const char* starts;
  };
  // These rows pin the order of the checks. The extended error is looked at before dos_error, so
  // 5, 5, 32 names the other copy; with a name ending in QUENDARO.JNL the journal check comes
  // earlier still and the same numbers give another sentence. With dos_error 0 the code decides,
  // as for 38.
  const Case kCases[] = {
      {{"/d/QUENDARO.DAT :39", 39, 39, 39}, "The disk is full."},
      {{"/d/QUENDARO.MEM :29", 29, 29, 29}, "The disk failed"},
      {{"/d/QUENDARO.DAT :5", 5, 5, 5}, "The files or their directory cannot be written"},
      {{"/d/QUENDARO.DAT :32", 5, 5, 32}, "Another copy of the calendar"},
      {{"/d/QUENDARO.K01", 38, 0, 0}, "The file named above is damaged"},
      {{"/d/QUENDARO.MEM", 2, 2, 2}, "A file of the set is missing"},
      {{"/d/QUENDARO.JNL", 5, 5, 5}, "A save was cut off and is not undone yet"},
      {{"/d/QUENDARO.JNL", 5, 5, 32}, "A save is under way in another copy"},
      {{"1 DEFINED - 2 PASSED", 22, 0, 0}, ""},
      {{"/d/QUENDARO.MEM", 5, 5, 256}, "The name above is a symbolic link"},
      {{"/d/QUENDARO.DAT", 5, 5, 257}, "The name above is no regular file"},
      {{"/d/QUENDARO.K01", 38, 0, 0, "The key leads to another day."}, "The key leads"},
  };
  for (const Case& c : kCases)
    EXPECT_TRUE(std::string(PlainReason(c.error)).starts_with(c.starts)) << c.error.context;
}

TEST_F(HaltReportTest, WithoutATerminalDoesNotWait) {
  EXPECT_EQ(StopWith({"1 DEFINED - 2 PASSED", 22, 0, 0}), kHaltExitStatus);
  EXPECT_EQ(log_.steps, (std::vector<std::string>{"close", "restore", "stderr"}));
  EXPECT_THAT(exit_.standard_error, HasSubstr("\n1 DEFINED - 2 PASSED\n"));
}

TEST_F(HaltReportTest, EndOfInputEndsTheWait) {
  platform::ScriptedKeys no_keys;
  HaltReport halt(screen_, display_, no_keys, clock_, run_end_, exit_);
  exit_.terminal_attached = true;
  EXPECT_THROW(halt.Stop(kDataFileError), platform::ProgramExited);
  // One read is enough: Stop ignores what ReadKey returns and does not ask again.
  EXPECT_EQ(no_keys.reads_past_end(), 1);
}

TEST_F(HaltReportTest, LongContextIsCutInTheWindowButWholeOnStandardError) {
  // The path has 1 + 100 + 13 = 114 characters, so the window can show only the first 68, ending
  // at column 74.
  const std::string path = "/" + std::string(100, 'd') + "/QUENDARO.K01";
  StopWith({path, 38, 0, 0});
  EXPECT_EQ(display_.last_frame.at(12, 75).ch, ' ');  // the margin inside the frame stays
  EXPECT_EQ(display_.last_frame.at(12, 76).ch, 0xBA);
  EXPECT_THAT(exit_.standard_error, HasSubstr(path + "\n"));
}

TEST_F(HaltReportTest, HostileFileNameReachesStandardErrorOnlyAsVisibleEscapes) {
  // A directory whose name sets the terminal's title, another with a line
  // feed that would forge a report line of its own.
  const std::string path = "/tmp/cal\x1b]0;PWNED\x07/x\nERROR CODE:0/QUENDARO.DAT";
  // "/tmp/cal" fills columns 7 to 14 of the window, which puts the escape byte at column 15, where
  // the last check looks for it.
  StopWith({path, 36, 0, 0});
  const std::string& out = exit_.standard_error;
  EXPECT_THAT(out, HasSubstr("\n/tmp/cal\\x1b]0;PWNED\\x07/x\\x0aERROR CODE:0/QUENDARO.DAT\n"));
  for (const char c : out) {
    EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
        << "byte " << static_cast<int>(static_cast<unsigned char>(c));
  }
  // The window shows the name's bytes as cells, which the renderer draws as glyphs.
  EXPECT_EQ(display_.last_frame.at(12, 15).ch, 0x1B);
}

TEST_F(HaltReportTest, FatalErrorWhileClosingReportsBothAndClosesOnce) {
  RunEnd run_end;
  int closes = 0;
  HaltReport halt(screen_, display_, keys_, clock_, run_end, exit_);
  // The hook calls Stop again from inside the first Stop. The second call finds stopping_ set, so
  // it skips the window, Finish and the key, adds its report to report_ and exits. That exception
  // unwinds through the outer Stop before it writes anything, so both reports go out in one write.
  // Running Finish again would call this hook without end.
  run_end.AddCloseHook([&] {
    ++closes;
    halt.Stop({"/home/user/QUENDARO.MEM", 5, 5, 5});
  });
  exit_.terminal_attached = true;
  try {
    halt.Stop(kDataFileError);
    FAIL() << "Stop returned";
  } catch (const platform::ProgramExited& exited) {
    EXPECT_EQ(exited.status, kHaltExitStatus);
  }
  EXPECT_EQ(closes, 1);
  const std::string& out = exit_.standard_error;
  const auto first = out.find("ERROR CODE:36 INVALID DATA FILE");
  const auto second = out.find("ERROR CODE:5 ACCESS DENIED\nDOS ERROR :0\n");
  // npos is the largest value of its type, so without these checks a missing second report would
  // pass the comparison below.
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
}

// The statement runs in a child process, because PosixProgramExit really ends it. For the same
// reason everything it needs is built inside the statement and only the status and standard error
// are checked.
TEST(HaltReportDeathTest, ExitsWith255AndTheReportOnStandardError) {
  EXPECT_EXIT(
      {
        platform::CellBuffer screen;
        platform::RecordingDisplay display;
        platform::ScriptedKeys keys;
        platform::FixedClock clock({1991, 3, 2, 16, 5, 9, 0});
        RunEnd run_end;
        platform::PosixProgramExit exit;
        HaltReport halt(screen, display, keys, clock, run_end, exit);
        halt.Stop({"ERROR IN OPEN", 47, 0, 0});
      },
      testing::ExitedWithCode(255),
      HasSubstr("Program Halt\n03/02/1991 16:05:09\nERROR IN OPEN\n"
                "ERROR CODE:47 INVALID RECORD DECLARATION\nDOS ERROR :0\n"));
}

}  // namespace
}  // namespace quendaro
