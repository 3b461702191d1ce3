#include "platform/terminal/terminal_speaker.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {
// The PC's timer runs at 1.19318 MHz; a tone is given as its divisor.
constexpr int kTimerHertz = 1193180;
}  // namespace

void TerminalSpeaker::Tone(int hertz, int milliseconds) {
  auto now = std::chrono::steady_clock::now();
  if (last_ && now - *last_ < std::chrono::milliseconds(kMinimumGapMs)) return;
  last_ = now;
  if (linux_console_ && hertz > 0 && milliseconds > 0) {
    // Low 16 bits the divisor, high 16 bits the length in ms.
    unsigned long tone = (static_cast<unsigned long>(milliseconds & 0xFFFF) << 16) |
                         static_cast<unsigned long>(kTimerHertz / hertz);
    if (ioctl(fd_, KDMKTONE, tone) == 0) return;
  }
  ssize_t ignored = write(fd_, "\a", 1);
  (void)ignored;  // a bell that cannot be sent is not worth reporting
}

}  // namespace platform
