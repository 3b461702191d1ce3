#include "platform/terminal/terminal_keys.h"

#include <linux/tiocl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_restore.h"

namespace platform {

namespace {

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The warning tone for a refused character.
constexpr int kToneHertz = 150;
constexpr int kToneMs = 160;

}  // namespace

int TerminalKeySource::ReadKey() {
  if (before_first_read_) std::exchange(before_first_read_, nullptr)();
  for (;;) {
    if (auto key = NextKey()) return *key;
    if (end_of_input_) return kEndOfInput;
    int timeout = -1;
    if (auto deadline = parser_.Deadline()) {
      timeout = static_cast<int>(std::max<std::int64_t>(0, *deadline - NowMs()));
    }
    Pump(timeout);
  }
}

std::optional<int> TerminalKeySource::TryReadKey() {
  if (before_first_read_) std::exchange(before_first_read_, nullptr)();
  if (auto key = NextKey()) return key;
  Pump(0);
  return NextKey();
}

TerminalReplies TerminalKeySource::AwaitReplies(int cap_ms) {
  std::int64_t end = NowMs() + cap_ms;
  while (!replies_.device_attributes && !end_of_input_) {
    std::int64_t left = end - NowMs();
    if (left <= 0) break;
    Pump(static_cast<int>(left));
  }
  return replies_;
}

void TerminalKeySource::Pump(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000L};
  int ready = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, WaitSignalMask());
  // A resize first: keys typed into a window too small for the screen are
  // not acted on.
  if (display_) display_->CheckRedraw();
  if (ready < 0) {
    if (errno != EINTR) end_of_input_ = true;
    return;
  }
  if (ready == 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) {
    parser_.Timeout(NowMs());
    Collect();
    return;
  }
  char bytes[4096];
  ssize_t n = read(fd_, bytes, sizeof bytes);
  if (n > 0) {
    parser_.Add(std::string_view(bytes, static_cast<std::size_t>(n)), NowMs(), ConsoleModifiers());
    Collect();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    end_of_input_ = true;  // the terminal is gone (hang-up, closed pty)
  }
}

int TerminalKeySource::ConsoleModifiers() const {
  if (!console_modifiers_) return 0;
  // The console's shift state as the keyboard driver keeps it, read right
  // after the bytes while the modifier is still held.
  char state = TIOCL_GETSHIFTSTATE;
  if (ioctl(fd_, TIOCLINUX, &state) != 0) return 0;
  constexpr int kShiftBits = 1 | 16 | 32;  // Shift, left Shift, right Shift
  constexpr int kCtrlBits = 4 | 64 | 128;  // Ctrl, left Ctrl, right Ctrl
  constexpr int kAltBits = 8;
  int bits = static_cast<unsigned char>(state);
  return (bits & kShiftBits ? kShift : 0) | (bits & kCtrlBits ? kCtrl : 0) |
         (bits & kAltBits ? kAlt : 0);
}

void TerminalKeySource::Collect() {
  for (const KeyInput& in : parser_.Take()) {
    switch (in.kind) {
      case KeyInput::Kind::kKey:
        keys_.push_back(in.value);
        break;
      case KeyInput::Kind::kRefused:
        if (speaker_) speaker_->Tone(kToneHertz, kToneMs);
        break;
      case KeyInput::Kind::kKittyFlags:
        replies_.kitty_flags = in.value;
        break;
      case KeyInput::Kind::kModifyOtherKeys:
        replies_.modify_other_keys = in.value;
        break;
      case KeyInput::Kind::kCursorStyle:
        replies_.cursor_style = in.value;
        break;
      case KeyInput::Kind::kDeviceAttributes:
        replies_.device_attributes = true;
        break;
    }
  }
}

std::optional<int> TerminalKeySource::NextKey() {
  while (!keys_.empty()) {
    int key = keys_.front();
    keys_.pop_front();
    if (suspend_key_ != 0 && key == suspend_key_) {
      SuspendProcess();
      if (display_) display_->CheckRedraw();  // at once, not at the next key
      continue;
    }
    if (display_ && display_->too_small() && key != keys::kCtrlEsc) continue;
    return key;
  }
  return std::nullopt;
}

}  // namespace platform
