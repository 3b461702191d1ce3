#include "platform/headless.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
// Reads past the end of a script before we call the program stuck.
constexpr int kMaxReadsPastEnd = 10000;
}  // namespace

void ScriptedKeys::Type(std::string_view text) {
  for (unsigned char c : text) keys_.push_back(c);
}

int ScriptedKeys::ReadKey() {
  if (keys_.empty()) {
    if (++reads_past_end_ > kMaxReadsPastEnd) {
      std::fprintf(stderr, "ScriptedKeys: the program kept reading keys after the script ended\n");
      std::abort();
    }
    return kEndOfInput;
  }
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<int> ScriptedKeys::TryReadKey() {
  if (keys_.empty()) return std::nullopt;
  return ReadKey();
}

}  // namespace platform
