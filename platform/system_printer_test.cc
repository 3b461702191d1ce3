/*
 * Sends jobs through SystemPrinter to a plain file or to a small script in the spooler's place,
 * then compares what arrived with what was sent. Each fixture test works in its own temporary
 * directory, removed afterwards. A device file is complete when Send returns and can be read at
 * once; a spooler runs on as a separate process, so its output has to be waited for.
 */
#include "platform/system_printer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace platform {
namespace {

class SystemPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quendaro-printer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A spooler that copies its standard input to a file.
  std::string FakeSpooler(const std::string& body) {
    std::string path = dir_ + "/lp";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }

  // Waits for a file that a spooler writes after Send has returned.
  std::string ReadWhenThere(const std::string& path, std::size_t size) {
    // 250 tries of 20 ms give about five seconds; after that whatever is there is returned, so a
    // failed comparison shows it.
    for (int i = 0; i < 250; ++i) {
      std::string s = Read(path);
      if (s.size() >= size) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Read(path);
  }

  std::string dir_;
};

const std::string kJob = std::string("\xC9\xCD\xBB \x82t\x82 \x01\r\n", 11) + "\r\n\f";

TEST_F(SystemPrinterTest, DeviceGetsTheRawBytesAppended) {
  std::string device = dir_ + "/lpt1";
  SystemPrinter printer(device);
  printer.Send(kJob);
  printer.Send("second");
  EXPECT_EQ(Read(device), kJob + "second");
}

TEST_F(SystemPrinterTest, SpoolerGetsUtf8Text) {
  std::string out = dir_ + "/spooled";
  // The output is renamed only when complete, so the wait cannot pick up half a job under the
  // final name.
  SystemPrinter printer("", FakeSpooler("cat > " + out + ".part && mv " + out + ".part " + out));
  printer.Send(kJob);
  std::string want = "\u2554\u2550\u2557 \u00e9t\u00e9 \u263a\r\n\r\n\f";
  EXPECT_EQ(ReadWhenThere(out, want.size()), want);
}

TEST_F(SystemPrinterTest, SpoolerStartsWithNoSignalHeldBack) {
  // The program holds SIGWINCH and SIGTSTP back outside its wait for input.
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGWINCH);
  sigaddset(&held, SIGTSTP);
  // Blocked in this thread during Send, so a spooler that inherited the mask would show nonzero
  // bits.
  pthread_sigmask(SIG_BLOCK, &held, &before);
  // awk, not a shell, which would clear the mask it was given.
  const std::string out = dir_ + "/mask";
  const std::string spooler = dir_ + "/lp";
  std::ofstream(spooler) << "#!/usr/bin/awk -f\nBEGIN { while ((getline l < \"/proc/self/status\") > 0)"
                            " if (l ~ /SigBlk/) print l > \""
                         << out << "\" }\n";
  chmod(spooler.c_str(), 0755);
  SystemPrinter printer("", spooler);
  printer.Send(kJob);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // The label and tab are 8 bytes, the mask 16 digits, and the line feed makes 25.
  EXPECT_EQ(ReadWhenThere(out, 25), "SigBlk:\t0000000000000000\n");
}

TEST_F(SystemPrinterTest, WithoutAPrinterTheJobGoesNowhere) {
  SystemPrinter no_spooler("", dir_ + "/no-such-lp");
  no_spooler.Send(kJob);
  // O_CREAT makes a file but not its directory, so the open fails and Send simply returns.
  SystemPrinter no_device(dir_ + "/no-such-dir/lpt1");
  no_device.Send(kJob);
  EXPECT_EQ(std::system(("test -z \"$(ls -A " + dir_ + ")\"").c_str()), 0) << "nothing created";
}

TEST_F(SystemPrinterTest, SpoolerThatReadsNothingDoesNotStopTheProgram) {
  // It exits at once: writing the job to it would raise SIGPIPE.
  SystemPrinter printer("", FakeSpooler("exec 0<&-; exit 1"));
  std::string big(200000, 'x');  // more than a pipe holds
  auto start = std::chrono::steady_clock::now();
  printer.Send(big);
  printer.Send(big);
  // Each Send waits at most kMaxWaitMs for room in the pipe; the third share is slack for starting
  // the processes.
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(3 * SystemPrinter::kMaxWaitMs));
}

TEST(PrintJobAsUtf8, KeepsPrinterControlsAndMapsTheRest) {
  // The length 8 is given because the zero byte would otherwise end the text early; it must come
  // out as a space.
  EXPECT_EQ(PrintJobAsUtf8(std::string("a\t\x7f\x00\xff\r\n\f", 8)), "a\t\u2302 \u00a0\r\n\f");
}

}  // namespace
}  // namespace platform
