/*
 * Colour needs both a real terminal and its capabilities; a failing isatty skips detection.
 */
#include "platform/terminal/standard_output.h"

#include <unistd.h>

#include "platform/terminal/terminal_capabilities.h"

namespace platform {

bool ColourOnStandardOutput() {
  return isatty(STDOUT_FILENO) == 1 && DetectTerminal(STDOUT_FILENO).colour;
}

}  // namespace platform
