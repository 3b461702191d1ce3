#pragma once
// Dates in the form of the user's locale, for the companion programs' output.

#include <string>

namespace platform {

// `format` (strftime's, e.g. "%A %x") for the given date in the user's
// LC_TIME locale, converted to UTF-8 from the locale's character set.
// `weekday` is 0 for Sunday.
std::string LocaleDateText(const std::string& format, int year, int month, int day, int weekday);

}  // namespace platform
