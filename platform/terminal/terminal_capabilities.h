#pragma once
// What the user's terminal can do, from the environment, the locale and
// terminfo (read only; the display is not drawn through it).

#include <optional>
#include <string>

namespace platform {

struct TerminalCapabilities {
  bool utf8 = true;            // the locale's character set is UTF-8
  bool colour = true;          // colours may be shown
  bool linux_console = false;  // a Linux virtual console
};

// Reads LC_ALL/LC_CTYPE/LANG (through the C library's locale rules), NO_COLOR,
// TERM with its terminfo entry, and asks the keyboard driver of fd whether it
// is a virtual console.
TerminalCapabilities DetectTerminal(int fd);

// The number of colours terminfo gives for the terminal type (0 when it has
// none), or nothing when the type is unknown.
std::optional<int> TerminfoColours(const std::string& term);

// Why the terminal type `term` (TERM; null when unset) cannot show the
// program, as a sentence naming what is needed; empty when it can. Refused:
// no type, "dumb", and a type whose terminfo entry cannot address the cursor
// (no cup). A type terminfo does not know is let through: the display draws
// with the ANSI sequences that every terminal emulator of today understands.
std::string TerminalUnfitReason(const char* term);

}  // namespace platform
