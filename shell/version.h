#pragma once
// The program's version: the one place it is written. `quendaro --version`,
// `quendaro-files --version`, the opening screen and the day sheet's stop box
// show it; the Debian package's version (debian/changelog) must be the same
// text, which the package test checks.
#include <string_view>

namespace quendaro {

inline constexpr std::string_view kVersion = "1.01";

}  // namespace quendaro
