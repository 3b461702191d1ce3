#pragma once
// The cell buffer shown on the user's terminal: each Present sends one
// frame, built by the renderer, in a single write.
//
// The window's size is read at the start, after each SIGWINCH and after each
// resume; the last frame is kept so that a resize, or the shell's prompt drawn
// over it while the program was stopped, is put right without the program's
// help.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/devices.h"
#include "platform/terminal/terminal_renderer.h"

namespace platform {

class TerminalDisplay : public Display {
 public:
  TerminalDisplay(int fd, RenderOptions options);

  void Present(const CellBuffer& screen) override;

  // Looks for a SIGWINCH or a resume after a stop (platform/terminal/terminal_restore.h);
  // after either, reads the size and redraws the last frame in full.
  void CheckRedraw();
  // Reads the window's size; the next frame repaints everything.
  void ReadSize();
  // The window is smaller than 80 x 25: it shows a notice, not the screen.
  bool too_small() const { return renderer_.too_small(); }
  // All bytes sent so far.
  long long bytes_sent() const { return bytes_sent_; }
  // Runs `before` once, ahead of the first frame (the session finishes
  // taking the terminal there).
  void set_before_first_frame(std::function<void()> before) {
    before_first_frame_ = std::move(before);
  }
  // Bytes that go out in the same write as the next frame, ahead of it.
  void SendWithNextFrame(std::string bytes) { ahead_ += bytes; }

 private:
  void Send(std::string_view bytes);

  int fd_;
  TerminalRenderer renderer_;
  std::optional<CellBuffer> last_;
  long long bytes_sent_ = 0;
  std::function<void()> before_first_frame_;
  std::string ahead_;
};

}  // namespace platform
