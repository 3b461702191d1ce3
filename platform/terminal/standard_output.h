#pragma once
// What the companion programs need to know about the terminal they print to.

namespace platform {

// Standard output is a terminal, NO_COLOR is unset or empty, and the
// terminal type can show colours.
bool ColourOnStandardOutput();

}  // namespace platform
