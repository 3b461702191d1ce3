#pragma once
// The version of the calendar and its companion program: printed by
// --version and shown in the day sheet's stop box.

#include <string_view>

namespace quendaro {

inline constexpr std::string_view kProgramVersion = "1.01";

}  // namespace quendaro
