#pragma once
// What the companion programs need to know about the shell they print to:
// whether standard output is a terminal that colours may be shown on, and
// dates in the form of the user's locale.

#include <string>

namespace platform {

// Standard output is a terminal, NO_COLOR is unset or empty, and the
// terminal type can show colours.
bool ColourOnStandardOutput();

// `format` (strftime's, e.g. "%A %x") for the given date in the user's
// LC_TIME locale, converted to UTF-8 from the locale's character set.
// `weekday` is 0 for Sunday.
std::string LocaleDateText(const std::string& format, int year, int month, int day, int weekday);

}  // namespace platform
