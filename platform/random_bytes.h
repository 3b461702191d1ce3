#pragma once
// Bytes from the operating system's random source, for identities that must
// differ between machines and runs (never for anything secret).

#include <cstddef>

namespace platform {

// Fills `buffer` with `size` random bytes; false when the source failed.
bool RandomBytes(void* buffer, std::size_t size);

}  // namespace platform
