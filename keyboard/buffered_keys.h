#pragma once
// The program's keyboard: key codes read out of the machine's keyboard buffer,
// into which the real keyboard's keystrokes go first. What the module's
// services do to the buffer (POPHELP, KEYCLEAR) is thus what the screen engine
// reads next.

#include <optional>

#include "keyboard/machine.h"
#include "platform/devices.h"

namespace keyboard {

class BufferedKeys : public platform::KeySource {
 public:
  explicit BufferedKeys(Machine& machine) : machine_(machine) {}

  // The key at the head of the buffer, waiting for the keyboard when it is
  // empty; kEndOfInput when the keyboard is gone. Words that stand for no key
  // of the program are dropped.
  int ReadKey() override;
  std::optional<int> TryReadKey() override;

 private:
  Machine& machine_;
};

}  // namespace keyboard
