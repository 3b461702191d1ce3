// A small program on the real terminal layer, for the tests that drive it in
// tmux: it shows a known screen (title, every code-page-437 character, colours,
// blink, a frame), the last key code it read and the insert mode, and appends
// every key code to a log file.
//
//   terminal_driver LOG [PIDFILE]
//
// Keys: Ctrl-Esc (or Ctrl-Q) ends it; Ins switches insert mode (cursor shape);
// F3 prints the screen text followed by CR LF FF; F12 raises SIGSEGV, to show
// that a crash restores the terminal too.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/cell_buffer.h"
#include "platform/terminal/key_sequences.h"
#include "platform/terminal/terminal_session.h"

namespace {

using platform::CellBuffer;

void Text(CellBuffer& screen, int row, int col, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= platform::kCols; ++i) {
    screen.at(row, col + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]), attr};
  }
}

void Draw(CellBuffer& screen, int last_key, int count, bool insert) {
  Text(screen, 1, 1, " QUENDARO TERMINAL DRIVER ", 0x1F);
  char line[80];
  std::snprintf(line, sizeof line, "LAST KEY: %-5d COUNT: %-5d", last_key, count);
  Text(screen, 2, 1, line, 0x07);
  Text(screen, 3, 1, insert ? "INSERT   " : "OVERWRITE", 0x07);
  for (int ch = 0; ch < 256; ++ch) {
    screen.at(5 + ch / 64, 9 + ch % 64) = {static_cast<std::uint8_t>(ch), 0x07};
  }
  for (int colour = 0; colour < 128; ++colour) {
    screen.at(10 + colour / 64, 9 + colour % 64) = {'#', static_cast<std::uint8_t>(colour)};
  }
  Text(screen, 13, 1, "BLINK", 0xAF);
  Text(screen, 15, 1, "\xC9\xCD\xCD\xCD\xCD\xBB", 0x0E);
  Text(screen, 16, 1, "\xBA\x82t\x82s\xBA", 0x0E);
  Text(screen, 17, 1, "\xC8\xCD\xCD\xCD\xCD\xBC", 0x0E);
  screen.cursor = {2, 40,
                   insert ? platform::CursorShape::kHalfBlock : platform::CursorShape::kUnderline};
}

std::string ScreenText(const CellBuffer& screen) {
  std::string job;
  for (int row = 1; row <= platform::kRows; ++row) job += screen.RowText(row) + "\r\n";
  return job + "\r\n\f";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: terminal_driver LOG [PIDFILE]\n");
    return 2;
  }
  FILE* log = std::fopen(argv[1], "a");
  if (!log) return 2;
  if (argc > 2) {
    FILE* pid = std::fopen(argv[2], "w");
    if (pid) {
      std::fprintf(pid, "%d\n", static_cast<int>(getpid()));
      std::fclose(pid);
    }
  }
  std::string why;
  auto terminal = platform::TerminalSession::Start(&why);
  if (!terminal) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  CellBuffer screen;
  int last_key = 0, count = 0;
  bool insert = false;
  for (;;) {
    Draw(screen, last_key, count, insert);
    terminal->display().Present(screen);
    int key = terminal->keys().ReadKey();
    if (key == platform::kEndOfInput) break;
    last_key = key;
    ++count;
    std::fprintf(log, "%d\n", key);
    std::fflush(log);
    if (key == platform::keys::kCtrlEsc) break;
    if (key == platform::keys::kIns) insert = !insert;
    if (key == platform::keys::kF1 + 2) terminal->printer().Send(ScreenText(screen));
    if (key == platform::keys::kF1 + 11) std::raise(SIGSEGV);
  }
  terminal->Restore();
  return 0;
}
