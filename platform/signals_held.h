#pragma once
// Holding back the signals that end the program in order (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) while the file set is being changed: they stay pending
// and are taken, with their usual handlers (platform/terminal/terminal_restore.h),
// the moment the change is on the disk. SIGKILL and a power cut cannot be
// held back; the storage layer's journal is for those.
//
// Holds nest: the signals come once the outermost hold ends.

#include <signal.h>

namespace platform {

class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();  // the mask as it was before; pending signals arrive now
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace platform
