#pragma once
// Keystrokes from the user's terminal: bytes read from the tty, decoded by
// the KeyParser, handed out one key code at a time.
//
// While waiting it also sees SIGWINCH (the display redraws for the new size)
// and the deadline of a lone Esc. A typed character that code page 437 lacks
// sounds the warning tone. While the window is too small for the screen only
// Ctrl-Esc (and its Ctrl-Q) gets through, so that nothing is done unseen; the
// suspend key works whatever the size.

#include <deque>
#include <functional>
#include <optional>

#include "platform/devices.h"
#include "platform/terminal/key_parser.h"

namespace platform {

class TerminalDisplay;

// What the terminal answered to the start-up queries.
struct TerminalReplies {
  std::optional<int> kitty_flags;        // the kitty keyboard protocol is there
  std::optional<int> modify_other_keys;  // xterm's modifyOtherKeys level
  std::optional<int> cursor_style;       // the user's DECSCUSR cursor style
  bool device_attributes = false;        // DA1 came: every earlier answer is in
};

class TerminalKeySource : public KeySource {
 public:
  // read_console_modifiers: ask the Linux console for the Shift/Ctrl/Alt
  // state after each read. display and speaker may be null.
  TerminalKeySource(int fd, KeyParser::Options options, bool read_console_modifiers,
                    TerminalDisplay* display, Speaker* speaker)
      : fd_(fd),
        parser_(options),
        console_modifiers_(read_console_modifiers),
        display_(display),
        speaker_(speaker) {}

  int ReadKey() override;
  std::optional<int> TryReadKey() override;

  // The key that stops the program for the shell, as the terminal's suspend
  // character (Ctrl-Z) does in a shell: the terminal is given back, the
  // process stops, and once continued the screen is drawn again
  // (platform/terminal/terminal_restore.h). 0: none. The key itself is not handed out.
  void set_suspend_key(int key) { suspend_key_ = key; }

  // Reads the answers to the start-up queries until DA1 arrives or cap_ms
  // have passed. Keys typed meanwhile are kept for ReadKey.
  TerminalReplies AwaitReplies(int cap_ms);
  // Runs `before` once, ahead of the first ReadKey or TryReadKey.
  void set_before_first_read(std::function<void()> before) {
    before_first_read_ = std::move(before);
  }

 private:
  // Waits at most timeout_ms (-1: no limit) for input and decodes it.
  void Pump(int timeout_ms);
  void Collect();
  std::optional<int> NextKey();
  int ConsoleModifiers() const;

  int fd_;
  KeyParser parser_;
  bool console_modifiers_;
  TerminalDisplay* display_;
  Speaker* speaker_;
  std::deque<int> keys_;
  TerminalReplies replies_;
  bool end_of_input_ = false;
  int suspend_key_ = 0;
  std::function<void()> before_first_read_;
};

}  // namespace platform
