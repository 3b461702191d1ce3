#pragma once
// Case in code page 437: which bytes are the capital and small forms of one
// letter. The pairs are the code page's own: A-Z and a-z, the accented
// Latin ones (Ç ç, Ü ü, É é, Ä ä, Å å, Æ æ, Ö ö, Ñ ñ) and the Greek ones
// (Σ σ, Φ φ). Letters whose other case the code page lacks (à, ÿ, ß, π, µ,
// Γ, Θ, Ω, ...) fold to themselves. Byte 0x00, shown as a blank, folds to
// the blank.

#include <array>
#include <cstdint>

namespace tools {

// The small form of each byte's letter, else the byte itself.
const std::array<std::uint8_t, 256>& FoldTable();

inline std::uint8_t FoldCase(std::uint8_t ch) { return FoldTable()[ch]; }

}  // namespace tools
