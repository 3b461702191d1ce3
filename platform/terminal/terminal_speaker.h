#pragma once
// The warning tone on a terminal: the bell character, which the terminal
// sounds, flashes or ignores as its user has set it. On the Linux console the
// PC speaker plays the real pitch and length where the kernel lets us.
//
// A held key that is refused repeats faster than a tone lasts, so tones
// closer together than kMinimumGapMs are left out: the terminal is never
// flooded with bells.

#include <chrono>
#include <optional>

#include "platform/devices.h"

namespace platform {

class TerminalSpeaker : public Speaker {
 public:
  static constexpr int kMinimumGapMs = 250;

  TerminalSpeaker(int fd, bool linux_console) : fd_(fd), linux_console_(linux_console) {}
  void Tone(int hertz, int milliseconds) override;

 private:
  int fd_;
  bool linux_console_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace platform
