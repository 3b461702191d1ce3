#pragma once
// Giving the terminal back: every way out of the program (the normal end, a
// fatal stop, SIGINT, SIGTERM, SIGHUP, SIGQUIT, a crash, an uncaught
// exception) restores the modes the program found.
//
// The bytes that undo the program's modes are prepared in advance, so that
// the restore needs nothing but write(2) and tcsetattr(3) and is safe inside a
// signal handler. It runs at most once per arming.

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace platform {

// Remembers how to restore the terminal: the bytes that undo the program's
// modes (at most 1 KB), written to fd; the saved termios, put back on
// termios_fd; and a line for standard error after the restore (empty for
// none; made visible as every message on standard error is). Replaces what an
// earlier call armed.
void ArmTerminalRestore(int fd, int termios_fd, const termios& saved, std::string_view leave_bytes,
                        std::string_view notice);

// Sends the prepared bytes, puts the saved termios back, writes the notice.
// Does nothing when not armed or already done. Async-signal-safe.
void RestoreTerminal();

// Restores the terminal before the process ends on SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and the crash signals (the signal then takes its usual course, so
// the exit status tells it), at exit, and on std::terminate.
void InstallTerminalRestoreHandlers();

// SIGWINCH: the handler only notes it. The signal is blocked except while
// waiting for input (see WaitSignalMask), so that no resize is missed
// between a check and the wait.
void InstallResizeHandler();
// True once after each SIGWINCH.
bool TakeResizeSignal();

// Suspend and resume. SIGTSTP (kill -TSTP, or the suspend key through
// SuspendProcess) gives the terminal back as the end of the run does, modes,
// cursor and main screen, and stops the process; once it is continued, the
// raw modes and the program's terminal modes are set again and the display
// is to repaint everything (TakeResumeSignal). A SIGCONT after a stop that
// could not be caught (SIGSTOP) sets the raw modes again and asks for the
// repaint too. SIGTSTP is blocked except while waiting for input, so that the
// process never stops halfway through a frame or a save; it is taken at the
// next wait.
//
// ArmTerminalResume remembers the raw termios and the bytes that switch the
// program's modes on (at most 1 KB); until it is called, SIGTSTP stops the
// process as it always would.
void ArmTerminalResume(const termios& raw, std::string_view enter_bytes);
void InstallSuspendHandlers();
// False when the program was started with SIGTSTP ignored (by a parent that
// has no job control and could not continue it): then nothing stops it.
bool SuspendAllowed();
// What SIGTSTP does, at once: for the suspend key. Returns once the process
// has been continued (at once when its process group may not be stopped, an
// orphaned one, or when suspending is not allowed). Async-signal-safe.
void SuspendProcess();
// True once after each resume.
bool TakeResumeSignal();

// The signal mask to wait with (ppoll): the current one with SIGWINCH and
// SIGTSTP open.
const sigset_t* WaitSignalMask();

}  // namespace platform
