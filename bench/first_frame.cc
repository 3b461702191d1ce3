// Times programs from their start to their first complete frame on a real
// terminal (a pseudo-terminal of 80 x 25 that this program reads), taking
// turns between them run by run, and prints the median and the spread of
// each. The time runs from just before the fork to the read that brings the
// frame's last bytes; a program that queries the terminal (device
// attributes, ESC [ c) gets its answer at once, followed by KEYS, so that an
// opening screen that waits for a key is left as soon as it has been drawn.
//
//   first_frame RUNS NAME KEYS END PROGRAM ARGS... -- NAME KEYS END PROGRAM ARGS... -- ...
//
// END is the text whose arrival completes the frame (the last thing the
// program draws in it). When END is empty it is learnt: the program runs once
// and its output is read until it has been quiet for two seconds, and the
// shortest tail of that output that occurs nowhere earlier in it is the end.
// A first run of each program reports how many bytes came in the second after
// its END, to show that the frame was complete. Each program gets SIGTERM
// once its frame is complete (calcurse then removes its lock), SIGKILL if it
// has not ended a second later. The programs run
// with TERM=xterm-256color and LANG=C.UTF-8 unless the environment says
// otherwise. Pin the whole run to fixed cores (taskset) so that the programs
// share the same ones.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Program {
  std::string name;
  std::string keys;
  std::vector<char*> argv;  // null-terminated
  std::string frame_end;    // learnt
  std::vector<double> times_ms;
};

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

// One start of a program on a fresh pseudo-terminal. Reads until the output
// contains `until`, or, when `until` is empty, until the output has been
// quiet for `quiet_ms`. Returns the time to that read. With `after`, then
// reads on for one more second and counts the bytes there.
double RunOnce(const Program& p, const std::string& until, int quiet_ms, std::string* output,
               std::size_t* after = nullptr) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) Fail("posix_openpt");
  const char* slave_name = ptsname(master);
  if (slave_name == nullptr) Fail("ptsname");
  const int slave = open(slave_name, O_RDWR | O_NOCTTY);
  if (slave < 0) Fail("open pts");
  winsize size{25, 80, 0, 0};
  if (ioctl(slave, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");

  const double start = NowMs();
  const pid_t child = fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    execvp(p.argv[0], p.argv.data());
    _exit(127);
  }
  close(slave);

  std::string out;
  bool answered = false;
  double done = -1;
  char buffer[65536];
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    const int ready = poll(&fd, 1, until.empty() ? quiet_ms : 10'000);
    if (ready == 0) {
      if (until.empty()) break;
      std::fprintf(stderr, "first_frame: %s: no complete frame within 10 s\n", p.name.c_str());
      std::exit(1);
    }
    if (ready < 0) Fail("poll");
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // the program ended
    const std::size_t before = out.size();
    out.append(buffer, static_cast<std::size_t>(n));
    if (!until.empty() &&
        out.find(until, before >= until.size() ? before - until.size() : 0) != std::string::npos) {
      done = NowMs();
      break;
    }
    if (!answered && out.find("\x1b[c") != std::string::npos) {
      const std::string reply = "\x1b[?62;22c" + p.keys;
      if (write(master, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) {
        Fail("write reply");
      }
      answered = true;
    }
  }
  if (after) {
    *after = 0;
    const double end = NowMs() + 1000;
    for (double left = 1000; left > 0; left = end - NowMs()) {
      pollfd fd{master, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left) + 1) <= 0) break;
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      *after += static_cast<std::size_t>(n);
    }
  }
  kill(child, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i) usleep(10'000);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  close(master);
  if (output) *output = out;
  return done - start;
}

// The shortest tail of `out` found nowhere earlier in it.
std::string FrameEnd(const std::string& out) {
  for (std::size_t n = 8; n <= out.size(); ++n) {
    const std::string tail = out.substr(out.size() - n);
    if (out.find(tail) == out.size() - n) return tail;
  }
  return out;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: first_frame RUNS NAME KEYS END PROGRAM ARGS... [-- NAME KEYS END ...]\n");
    return 2;
  }
  setenv("TERM", getenv("TERM") && *getenv("TERM") && std::strcmp(getenv("TERM"), "dumb") != 0
                     ? getenv("TERM")
                     : "xterm-256color",
         1);
  if (!getenv("LANG")) setenv("LANG", "C.UTF-8", 1);
  const int runs = std::atoi(argv[1]);
  std::vector<Program> programs;
  for (int i = 2; i < argc;) {
    if (argc - i < 4) {
      std::fprintf(stderr, "first_frame: each program needs a name, keys, an end and a command\n");
      return 2;
    }
    Program p;
    p.name = argv[i];
    p.keys = argv[i + 1];
    p.frame_end = argv[i + 2];
    i += 3;
    while (i < argc && std::strcmp(argv[i], "--") != 0) p.argv.push_back(argv[i++]);
    p.argv.push_back(nullptr);
    if (i < argc) ++i;
    programs.push_back(std::move(p));
  }
  for (Program& p : programs) {
    std::string out;
    if (p.frame_end.empty()) {
      RunOnce(p, "", 2000, &out);
      if (out.empty()) {
        std::fprintf(stderr, "first_frame: %s wrote nothing\n", p.name.c_str());
        return 1;
      }
      p.frame_end = FrameEnd(out);
    }
    std::size_t after = 0;
    RunOnce(p, p.frame_end, 0, &out, &after);
    std::fprintf(stderr, "%s: %zu bytes up to the end of its first frame, %zu in the second after\n",
                 p.name.c_str(), out.size(), after);
  }
  for (int r = 0; r < runs; ++r) {
    for (Program& p : programs) p.times_ms.push_back(RunOnce(p, p.frame_end, 0, nullptr));
  }
  const double floor = Median(programs.back().times_ms);
  std::printf("%-28s %10s %10s %10s %8s\n", "program", "median ms", "min ms", "max ms", "x last");
  for (const Program& p : programs) {
    const double median = Median(p.times_ms);
    std::printf("%-28s %10.3f %10.3f %10.3f %8.2f\n", p.name.c_str(), median,
                *std::min_element(p.times_ms.begin(), p.times_ms.end()),
                *std::max_element(p.times_ms.begin(), p.times_ms.end()), median / floor);
  }
  return 0;
}
