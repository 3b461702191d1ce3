#pragma once
// Key codes, as the screen engine and the procedures name them: the one table
// in platform/key_codes.h.

#include "platform/key_codes.h"

namespace screen {
namespace key = platform::keys;
}  // namespace screen
