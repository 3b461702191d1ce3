#include "platform/system_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/cp437.h"

extern char** environ;

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Writes all bytes to a non-blocking fd, waiting for room at most until the
// deadline. False when the bytes could not all be written.
bool WriteWithDeadline(int fd, std::string_view bytes, SteadyClock::time_point deadline) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
  return true;
}

// A spooler that ends early must not end us with SIGPIPE: the signal is held
// back during the write and any that came is taken off again.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    already_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeHeld() {
    if (!already_pending_) {
      timespec zero{};
      while (sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_, old_;
  bool already_pending_ = false;
};

}  // namespace

std::string PrintJobAsUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<std::uint8_t>(c);
    if (b == '\r' || b == '\n' || b == '\f' || b == '\t') {
      text += c;
    } else {
      AppendGlyph(text, b, true);
    }
  }
  return text;
}

SystemPrinter::~SystemPrinter() { ReapSpoolers(); }

void SystemPrinter::Send(std::string_view bytes) {
  ReapSpoolers();
  if (!device_.empty()) {
    AppendToDevice(bytes);
  } else {
    Spool(bytes);
  }
}

void SystemPrinter::AppendToDevice(std::string_view bytes) {
  // O_NONBLOCK: a printer port that is off line must not hold the program.
  int fd = open(device_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                0644);
  if (fd < 0) return;
  WriteWithDeadline(fd, bytes, SteadyClock::now() + std::chrono::milliseconds(kMaxWaitMs));
  close(fd);
}

void SystemPrinter::Spool(std::string_view bytes) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  // The spooler's messages ("request id is ...") would land on our screen.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The signals the program holds back for its wait for input (a resize, a
  // stop) are the program's own: the spooler starts with none held.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  std::string name = spooler_;
  char* argv[] = {name.data(), nullptr};
  pid_t pid = -1;
  int failed = posix_spawnp(&pid, spooler_.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[0]);
  if (failed == 0) {
    spoolers_.push_back(pid);
    fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    SigpipeHeld held;
    WriteWithDeadline(pipe_fds[1], PrintJobAsUtf8(bytes),
                      SteadyClock::now() + std::chrono::milliseconds(kMaxWaitMs));
  }
  close(pipe_fds[1]);
}

void SystemPrinter::ReapSpoolers() {
  // Never waits: a spooler still running is looked at again next time.
  std::erase_if(spoolers_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace platform
