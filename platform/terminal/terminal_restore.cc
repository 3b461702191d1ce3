#include "platform/terminal/terminal_restore.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/visible_text.h"
#include "platform/write_all.h"

namespace platform {

namespace {

// File-scope because a signal handler can reach nothing else. Written only
// while the signals that read it cannot arrive mid-way (armed_ is set last).
struct RestoreState {
  int fd = -1;          // where the leave bytes go
  int termios_fd = -1;  // the terminal whose modes are put back
  termios saved{};
  char leave[1024];
  std::size_t leave_length = 0;
  char notice[256];
  std::size_t notice_length = 0;
  // For a resume after a stop.
  termios raw{};
  char enter[1024];
  std::size_t enter_length = 0;
};
RestoreState g_restore;
volatile sig_atomic_t g_armed = 0;
volatile sig_atomic_t g_resume_armed = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;
sigset_t g_wait_mask;

std::size_t CopyCapped(char* to, std::size_t capacity, std::string_view from) {
  std::size_t n = from.size() < capacity ? from.size() : capacity;
  std::memcpy(to, from.data(), n);
  return n;
}

constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGABRT, SIGBUS,  SIGFPE, SIGILL,  SIGTRAP};

void OnFatalSignal(int signal_number) {
  int saved_errno = errno;
  RestoreTerminal();
  errno = saved_errno;
  // The handler was reset to the default on entry (SA_RESETHAND); raised
  // again, the signal ends the process as it would have without us.
  raise(signal_number);
}

void OnResize(int) { g_resized = 1; }

// The terminal as the shell wants it while the program is stopped, and the
// program's modes again afterwards. Neither disarms the restore at the end.
void LeaveForStop() {
  WriteAll(g_restore.fd, std::string_view(g_restore.leave, g_restore.leave_length));
  // TCSAFLUSH: what was typed but not yet read is not the shell's.
  tcsetattr(g_restore.termios_fd, TCSAFLUSH, &g_restore.saved);
}

void EnterAfterStop() {
  tcsetattr(g_restore.termios_fd, TCSANOW, &g_restore.raw);
  WriteAll(g_restore.fd, std::string_view(g_restore.enter, g_restore.enter_length));
}

void OnStop(int) {
  int saved_errno = errno;
  SuspendProcess();
  errno = saved_errno;
}

void OnContinue(int) {
  int saved_errno = errno;
  // After a SIGSTOP the shell may have put its own modes on the terminal;
  // after our own stop SuspendProcess sets the modes, and this is a repeat.
  if (g_armed && g_resume_armed) tcsetattr(g_restore.termios_fd, TCSANOW, &g_restore.raw);
  g_resumed = 1;
  errno = saved_errno;
}

// Blocks the signal, so that it waits for the wait for input, whose mask
// (the process's mask as it now is) lets it in with the others taken there.
volatile sig_atomic_t g_resize_taken = 0;
volatile sig_atomic_t g_stop_taken = 0;
volatile sig_atomic_t g_stop_ignored = 0;
void TakeDuringTheWait(int signal_number) {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, signal_number);
  sigprocmask(SIG_BLOCK, &block, &g_wait_mask);
  if (g_resize_taken) sigdelset(&g_wait_mask, SIGWINCH);
  if (g_stop_taken) sigdelset(&g_wait_mask, SIGTSTP);
}

}  // namespace

void ArmTerminalRestore(int fd, int termios_fd, const termios& saved, std::string_view leave_bytes,
                        std::string_view notice) {
  g_armed = 0;
  g_restore.fd = fd;
  g_restore.termios_fd = termios_fd;
  g_restore.saved = saved;
  g_restore.leave_length = CopyCapped(g_restore.leave, sizeof g_restore.leave, leave_bytes);
  g_restore.notice_length =
      CopyCapped(g_restore.notice, sizeof g_restore.notice, VisibleLines(notice));
  g_armed = 1;
}

void RestoreTerminal() {
  if (!g_armed) return;
  g_armed = 0;
  WriteAll(g_restore.fd, std::string_view(g_restore.leave, g_restore.leave_length));
  // TCSAFLUSH: answers and keys still in the input queue are not the shell's.
  tcsetattr(g_restore.termios_fd, TCSAFLUSH, &g_restore.saved);
  WriteAll(STDERR_FILENO, std::string_view(g_restore.notice, g_restore.notice_length));
}

void InstallTerminalRestoreHandlers() {
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int s : kFatalSignals) sigaction(s, &action, nullptr);
  std::atexit(RestoreTerminal);
  std::set_terminate([] {
    RestoreTerminal();
    std::abort();
  });
}

void InstallResizeHandler() {
  struct sigaction action {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the wait for input returns to look at it
  sigaction(SIGWINCH, &action, nullptr);
  g_resize_taken = 1;
  TakeDuringTheWait(SIGWINCH);
}

void ArmTerminalResume(const termios& raw, std::string_view enter_bytes) {
  g_resume_armed = 0;
  g_restore.raw = raw;
  g_restore.enter_length = CopyCapped(g_restore.enter, sizeof g_restore.enter, enter_bytes);
  g_resume_armed = 1;
}

void InstallSuspendHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the wait for input returns and repaints
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, nullptr);
  // A program started with SIGTSTP ignored has a parent that could not take
  // it back after a stop (a shell without job control): it is never stopped.
  struct sigaction before {};
  sigaction(SIGTSTP, nullptr, &before);
  if (before.sa_handler == SIG_IGN) {
    g_stop_ignored = 1;
    return;
  }
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
  g_stop_taken = 1;
  TakeDuringTheWait(SIGTSTP);
}

bool SuspendAllowed() { return !g_stop_ignored; }

void SuspendProcess() {
  if (g_stop_ignored) return;
  const bool modes_set = g_armed && g_resume_armed;
  if (modes_set) LeaveForStop();
  // Stopped by the default action of SIGTSTP itself, so that the shell sees
  // the stop its job control expects; the handler and the mask come back
  // when the process is continued.
  struct sigaction stop {}, handler {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &handler);
  sigset_t unblock, previous;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, &previous);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  sigaction(SIGTSTP, &handler, nullptr);
  if (modes_set) EnterAfterStop();
  g_resumed = 1;
}

bool TakeResumeSignal() {
  if (!g_resumed) return false;
  g_resumed = 0;
  return true;
}

bool TakeResizeSignal() {
  // A SIGWINCH that came while input was ready stays pending (blocked): the
  // wait returned with the input and the handler never ran. Take it here.
  sigset_t pending;
  if (sigpending(&pending) == 0 && sigismember(&pending, SIGWINCH) == 1) {
    sigset_t winch;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    timespec zero{};
    if (sigtimedwait(&winch, nullptr, &zero) == SIGWINCH) g_resized = 1;
  }
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

const sigset_t* WaitSignalMask() { return &g_wait_mask; }

}  // namespace platform
