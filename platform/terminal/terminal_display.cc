#include "platform/terminal/terminal_display.h"

#include <sys/ioctl.h>

#include <utility>

#include "platform/terminal/terminal_restore.h"
#include "platform/write_all.h"

namespace platform {

TerminalDisplay::TerminalDisplay(int fd, RenderOptions options) : fd_(fd), renderer_(options) {
  ReadSize();
}

void TerminalDisplay::Present(const CellBuffer& screen) {
  if (before_first_frame_) std::exchange(before_first_frame_, nullptr)();
  CheckRedraw();
  Send(renderer_.Frame(screen));
  last_ = screen;
}

void TerminalDisplay::CheckRedraw() {
  const bool resized = TakeResizeSignal();
  const bool resumed = TakeResumeSignal();
  if (!resized && !resumed) return;
  ReadSize();
  if (last_) Send(renderer_.Frame(*last_));
}

void TerminalDisplay::ReadSize() {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    renderer_.SetSize(size.ws_row, size.ws_col);
  }
  renderer_.Invalidate();
}

void TerminalDisplay::Send(std::string_view bytes) {
  bytes_sent_ += static_cast<long long>(bytes.size());
  // One write for the frame; a terminal that takes it in parts gets the rest.
  // A terminal that is gone is noticed by reading keys.
  if (!ahead_.empty()) {
    ahead_ += bytes;
    WriteAll(fd_, ahead_);
    ahead_.clear();
    ahead_.shrink_to_fit();
    return;
  }
  WriteAll(fd_, bytes);
}

}  // namespace platform
