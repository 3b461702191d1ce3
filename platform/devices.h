#pragma once
// The machine's devices as the program sees them: the display, the keyboard,
// the speaker, the clock and the first printer. Each has one implementation
// on the real terminal (terminal_*.h) and one headless fake (headless.h).

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/cell_buffer.h"

namespace platform {

// Shows the cell buffer to the user. The screen engine calls Present before
// every wait for a key, so what the user sees is always the buffer as it is.
class Display {
 public:
  virtual ~Display() = default;
  virtual void Present(const CellBuffer& screen) = 0;
};

// Key codes: characters 32-255 (code page 437), special keys 256-290,
// Ctrl-letter 512 + letter, Alt-letter 1024 + letter, F1-F12 2049-2060 with
// Shift 3585-, Ctrl 2561-, Alt 3073-. kEndOfInput is not a key: the keyboard
// is gone (end of a key script, a closed terminal).
inline constexpr int kEndOfInput = -1;

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Blocks until a keystroke arrives; returns its key code or kEndOfInput.
  virtual int ReadKey() = 0;
  // A keystroke that is already waiting, without blocking.
  virtual std::optional<int> TryReadKey() { return std::nullopt; }
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Tone(int hertz, int milliseconds) = 0;
};

struct LocalDateTime {
  int year = 2000;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;     // 0-23
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() = 0;
};

// The first printer. Send receives one print job as the raw code-page-437
// bytes that a parallel port would receive; it never blocks for long and
// reports nothing.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual void Send(std::string_view bytes) = 0;
};

}  // namespace platform
