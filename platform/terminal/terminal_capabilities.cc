#include "platform/terminal/terminal_capabilities.h"

#include <langinfo.h>
#include <linux/kd.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

// term.h defines macros with common names (lines, columns, ...): it stays in
// this file alone.
#include <term.h>

namespace platform {

namespace {

bool LocaleIsUtf8() {
  // Look at the user's locale without leaving it set for the whole program.
  std::string previous = std::setlocale(LC_CTYPE, nullptr);
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
}

// What the start needs of a terminal type's terminfo entry.
struct TerminfoEntry {
  std::string term;
  bool found = false;      // the entry exists and could be read
  bool addresses = false;  // it has cursor addressing (cup)
  int colours = 0;         // its number of colours (0 when it names none)
};

// The entry of `term`, read from the terminfo database the first time it is
// asked for: the fitness check and the colour count of one start read the
// file once.
const TerminfoEntry& ReadTerminfo(const std::string& term) {
  static TerminfoEntry last;
  static bool read = false;
  if (read && last.term == term) return last;
  TerminfoEntry entry;
  entry.term = term;
  int error = 0;
  if (setupterm(term.c_str(), -1, &error) == 0) {
    entry.found = true;
    const char* cup = tigetstr("cup");  // (char*)-1 when not a string capability
    entry.addresses =
        cup != nullptr && cup != reinterpret_cast<const char*>(-1) && cup[0] != '\0';
    const int colours = tigetnum("colors");  // -1 when absent, -2 when not a number
    entry.colours = colours < 0 ? 0 : colours;
    del_curterm(cur_term);
  }
  last = std::move(entry);
  read = true;
  return last;
}

}  // namespace

std::optional<int> TerminfoColours(const std::string& term) {
  if (term.empty()) return std::nullopt;
  const TerminfoEntry& entry = ReadTerminfo(term);
  if (!entry.found) return std::nullopt;
  return entry.colours;
}

std::string TerminalUnfitReason(const char* term) {
  constexpr const char* kNeeded =
      "a terminal that can move the cursor (such as xterm or the Linux console)";
  if (term == nullptr || term[0] == '\0') {
    return std::string("TERM is not set; quendaro needs ") + kNeeded;
  }
  const std::string type = term;
  // The type is named in the message only when it is a plain name.
  const bool plain =
      type.size() <= 64 && std::all_of(type.begin(), type.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '+';
      });
  const std::string named =
      plain ? "the terminal type \"" + type + "\"" : std::string("this terminal type");
  if (type == "dumb") return named + " cannot move the cursor; quendaro needs " + kNeeded;
  const TerminfoEntry& entry = ReadTerminfo(type);
  if (!entry.found || entry.addresses) return "";
  return named + " has no cursor addressing (terminfo: no cup); quendaro needs " + kNeeded;
}

TerminalCapabilities DetectTerminal(int fd) {
  TerminalCapabilities caps;
  caps.utf8 = LocaleIsUtf8();
  const char* term_env = std::getenv("TERM");
  std::string term = term_env ? term_env : "";
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && no_colour[0] != '\0') {
    caps.colour = false;
  } else {
    // An unknown type says nothing; a known one with fewer than 8 has none to use.
    std::optional<int> colours = TerminfoColours(term);
    caps.colour = !colours || *colours >= 8;
  }
  char keyboard_type = 0;
  caps.linux_console = term == "linux" && ioctl(fd, KDGKBTYPE, &keyboard_type) == 0;
  return caps;
}

}  // namespace platform
