/*
 * Turns the keystroke words in the machine's buffer into key codes, either waiting for one or
 * looking only at what is there.
 */
#include "keyboard/buffered_keys.h"

#include "keyboard/keystroke.h"

namespace keyboard {

int BufferedKeys::ReadKey() {
  for (;;) {
    const std::optional<std::uint16_t> keystroke = machine_.ReadKeystroke();
    if (!keystroke) return platform::kEndOfInput;
    if (const std::optional<int> code = KeyCodeOf(*keystroke)) return *code;
  }
}

std::optional<int> BufferedKeys::TryReadKey() {
  // A word without a key code is skipped, not reported as no key.
  while (machine_.KeyWaiting()) {
    const std::optional<std::uint16_t> keystroke = machine_.ReadKeystroke();
    if (!keystroke) return std::nullopt;
    if (const std::optional<int> code = KeyCodeOf(*keystroke)) return code;
  }
  return std::nullopt;
}

}  // namespace keyboard
