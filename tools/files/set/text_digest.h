#pragma once
// A 64-bit digest of a text (FNV-1a): stable across machines and runs, for
// telling whether something changed, never for anything secret.

#include <cstdint>
#include <string_view>

namespace tools {

inline std::uint64_t TextDigest(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace tools
