#pragma once
// The program's devices on the user's terminal, set up and given back as one.
//
// Start puts the terminal in raw mode, asks it once which keyboard protocols
// it speaks and arms the restore for every way out. The answers (awaited with
// a short cap) are read just before the first frame or the first key read,
// so that the program does its own start meanwhile; then the alternate
// screen, application keypad, bracketed paste and the best key reporting the
// terminal has (kitty's protocol, else xterm's modifyOtherKeys) are switched
// on. Ctrl-Z (the terminal's suspend character) and SIGTSTP give the
// terminal back and stop the program; after the shell's fg it takes the
// terminal again and draws the whole screen. The session owns the display,
// keys, speaker, clock and printer:
//
//   std::string why;
//   auto terminal = platform::TerminalSession::Start(&why);
//   if (!terminal) { std::fprintf(stderr, "%s\n", why.c_str()); return 1; }
//   run_end.SetRestoreTerminal([&] { terminal->Restore(); });
//   Run(terminal->display(), terminal->keys(), terminal->speaker(),
//       terminal->clock(), terminal->printer(), ...);
//
// The terminal is restored by Restore, by the destructor, at exit, on
// std::terminate and on the fatal signals, whichever comes first.

#include <termios.h>

#include <memory>
#include <string>

#include "platform/devices.h"
#include "platform/real_clock.h"
#include "platform/system_printer.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_speaker.h"

namespace platform {

class TerminalSession {
 public:
  // How long the start waits for the terminal's answers.
  static constexpr int kQueryCapMs = 200;

  // Null, with the reason in *error, when standard input and output are not
  // a terminal or its modes cannot be set.
  static std::unique_ptr<TerminalSession> Start(std::string* error);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Gives the terminal back as it was found. Later calls do nothing.
  void Restore();

  TerminalDisplay& display() { return display_; }
  TerminalKeySource& keys() { return keys_; }
  Speaker& speaker() { return speaker_; }
  Clock& clock() { return clock_; }
  Printer& printer() { return printer_; }
  const TerminalCapabilities& capabilities() const { return caps_; }
  // What the terminal answered; complete once the first frame is shown.
  const TerminalReplies& replies() const { return replies_; }

 private:
  TerminalSession(const TerminalCapabilities& caps, bool erase_is_backspace);
  // Reads the answers and switches the program's modes on (once), in the
  // write of the first frame when one follows.
  void TakeTerminal(bool frame_follows);

  TerminalCapabilities caps_;
  termios saved_{};  // the modes found at the start
  termios raw_{};
  bool answered_ = false;  // the answers were read
  TerminalReplies replies_;
  TerminalDisplay display_;
  TerminalSpeaker speaker_;
  TerminalKeySource keys_;
  RealClock clock_;
  SystemPrinter printer_;
};

// The bytes that switch the program's modes on and, in reverse order, off
// again, for the terminal's answers to the start-up queries.
struct TerminalModes {
  std::string enter;
  std::string leave;
};
TerminalModes ModesFor(const TerminalCapabilities& caps, const TerminalReplies& replies);

// The key code of the terminal's suspend character (stty susp, Ctrl-Z by
// default), which stops the program for the shell: a Ctrl-letter that is no
// key of the program's own (Ctrl-J, Ctrl-Q, Ctrl-D and Ctrl-B stand in for
// keys, Ctrl-N is the day sheet's). 0 when there is none.
int SuspendKeyFor(const termios& modes);

// The start-up queries, sent in one write; DA1 comes last as the sentinel.
std::string StartupQueries(const TerminalCapabilities& caps);

// The line written to standard error after the run when the screen was drawn
// without UTF-8 (empty when it was not).
std::string SevenBitNotice(const TerminalCapabilities& caps);

}  // namespace platform
