#include "platform/terminal/terminal_session.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/key_codes.h"
#include "platform/terminal/terminal_restore.h"
#include "platform/write_all.h"

namespace platform {

namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

// Raw mode, flag by flag.
termios RawMode(termios t) {
  // Input: no CR/LF translation (CR is Enter, LF is Ctrl-J, the Ctrl-Enter
  // stand-in); no XON/XOFF, so Ctrl-Q and Ctrl-S reach the program; no
  // break-to-signal, parity marking or 8th-bit stripping (UTF-8 input).
  t.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // Output exactly as the renderer built it.
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // No echo, no line editing; Ctrl-C, Ctrl-Z, Ctrl-\ and Ctrl-V are keys.
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  // A read returns as soon as one byte is there.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

std::string PrinterDevice() {
  const char* device = std::getenv("QUENDARO_PRINTER");
  return device ? device : "";
}

}  // namespace

std::string StartupQueries(const TerminalCapabilities& caps) {
  // The console answers only DA1 and ignores the kitty query; the others it
  // might show as text.
  if (caps.linux_console) return "\x1b[?u\x1b[c";
  return "\x1b[?u"          // kitty keyboard flags
         "\x1b[?4m"         // modifyOtherKeys level (XTQMODKEYS)
         "\x1bP$q q\x1b\\"  // cursor style (DECRQSS DECSCUSR)
         "\x1b[c";          // DA1, answered by every terminal
}

TerminalModes ModesFor(const TerminalCapabilities& caps, const TerminalReplies& replies) {
  TerminalModes m;
  bool kitty = replies.kitty_flags.has_value() && !caps.linux_console;
  if (caps.linux_console) {
    // No alternate screen there; the bell gets the warning tone's pitch.
    m.enter = "\x1b[10;150]\x1b[11;160]";
  } else {
    m.enter = "\x1b[?1049h";
  }
  m.enter +=
      "\x1b[?7l"      // autowrap off: the last cell never scrolls
      "\x1b[?25l"     // cursor hidden until a field is edited
      "\x1b="         // application keypad: keypad * + - Enter are keys
      "\x1b[?2004h";  // bracketed paste
  if (!caps.linux_console) {
    m.enter += "\x1b[?1036h";  // Alt sends an ESC prefix
    // kitty's stack is per screen: pushed after entering the alternate one.
    m.enter += kitty ? "\x1b[>1u" : "\x1b[>4;2m";
  }

  m.leave = "\x1b[?2004l";
  if (!caps.linux_console) {
    if (kitty) {
      m.leave += "\x1b[<u";
    } else if (replies.modify_other_keys) {
      m.leave += "\x1b[>4;" + std::to_string(*replies.modify_other_keys) + "m";
    } else {
      m.leave += "\x1b[>4m";  // no value: the terminal's own initial level
    }
    m.leave += "\x1b[?1036l";
  }
  m.leave += "\x1b>\x1b[0m";
  if (caps.linux_console) {
    m.leave += "\x1b[?0c";
  } else {
    m.leave += "\x1b[" + std::to_string(replies.cursor_style.value_or(0)) + " q";
  }
  m.leave += "\x1b[?7h\x1b[?25h";
  if (caps.linux_console) {
    m.leave += "\x1b[10]\x1b[11]\x1b[2J\x1b[25;1H";
  } else {
    m.leave += "\x1b[?1049l";
  }
  return m;
}

int SuspendKeyFor(const termios& modes) {
  const cc_t c = modes.c_cc[VSUSP];
  if (c < 1 || c > 26) return 0;  // _POSIX_VDISABLE, or no Ctrl-letter
  const char letter = static_cast<char>('A' + c - 1);
  for (const char own : {'J', 'Q', 'D', 'B', 'N'}) {
    if (letter == own) return 0;
  }
  return keys::Ctrl(letter);
}

std::string SevenBitNotice(const TerminalCapabilities& caps) {
  if (caps.utf8) return "";
  return "quendaro: the locale is not UTF-8, so the screen was drawn with 7-bit characters "
         "(set LANG to a UTF-8 locale, for example C.UTF-8)\n";
}

TerminalSession::TerminalSession(const TerminalCapabilities& caps, bool erase_is_backspace)
    : caps_(caps),
      display_(kOut,
               {.utf8 = caps.utf8, .colour = caps.colour, .linux_console = caps.linux_console}),
      speaker_(kOut, caps.linux_console),
      keys_(kIn, {.linux_console = caps.linux_console, .erase_is_backspace = erase_is_backspace},
            caps.linux_console, &display_, &speaker_),
      printer_(PrinterDevice()) {}

std::unique_ptr<TerminalSession> TerminalSession::Start(std::string* error) {
  if (!isatty(kIn) || !isatty(kOut)) {
    *error = "standard input and output must be a terminal";
    return nullptr;
  }
  termios saved{};
  if (tcgetattr(kIn, &saved) != 0) {
    *error = "cannot read the terminal's modes";
    return nullptr;
  }
  TerminalCapabilities caps = DetectTerminal(kIn);
  InstallTerminalRestoreHandlers();
  ArmTerminalRestore(kOut, kIn, saved, "", "");
  termios raw = RawMode(saved);
  if (tcsetattr(kIn, TCSAFLUSH, &raw) != 0) {
    RestoreTerminal();
    *error = "cannot set the terminal's modes";
    return nullptr;
  }
  InstallResizeHandler();
  // A stop while the terminal answers puts back the modes alone: no other
  // mode is on yet.
  ArmTerminalResume(raw, "");
  InstallSuspendHandlers();
  std::unique_ptr<TerminalSession> session(new TerminalSession(caps, saved.c_cc[VERASE] == 0x08));
  session->saved_ = saved;
  session->raw_ = raw;
  ArmTerminalRestore(kOut, kIn, saved, "", SevenBitNotice(caps));
  if (SuspendAllowed()) session->keys_.set_suspend_key(SuspendKeyFor(saved));
  // The answers are awaited only before the first frame or key: meanwhile
  // the program opens its files and builds that frame.
  WriteAll(kOut, StartupQueries(caps));
  TerminalSession* const started = session.get();
  session->display_.set_before_first_frame([started] { started->TakeTerminal(true); });
  session->keys_.set_before_first_read([started] { started->TakeTerminal(false); });
  return session;
}

void TerminalSession::TakeTerminal(bool frame_follows) {
  if (answered_) return;
  answered_ = true;
  replies_ = keys_.AwaitReplies(kQueryCapMs);
  TerminalModes modes = ModesFor(caps_, replies_);
  ArmTerminalRestore(kOut, kIn, saved_, modes.leave, SevenBitNotice(caps_));
  ArmTerminalResume(raw_, modes.enter);
  // Before a frame, the modes go out in the frame's own write.
  if (frame_follows) {
    display_.SendWithNextFrame(modes.enter);
  } else {
    WriteAll(kOut, modes.enter);
  }
  display_.ReadSize();
}

TerminalSession::~TerminalSession() { Restore(); }

void TerminalSession::Restore() {
  // Given back before anything was drawn: the answers still on their way
  // are read first, so that they do not reach the shell.
  if (!answered_) {
    answered_ = true;
    keys_.AwaitReplies(kQueryCapMs);
  }
  RestoreTerminal();
}

}  // namespace platform
