#pragma once
// How a copy of the program that may only read the file set says so on its
// screens, before anything can be typed: a sentence on the opening screen, a
// label of 15 columns on the calendar and the day sheet. Notices are drawn in
// the status line's colours, black on light grey, over what the screen shows
// there.
//
//   opening screen   row 15   " ANOTHER COPY OF THE CALENDAR HOLDS THE FILES: THIS COPY ONLY READS "
//   calendar         row 25, columns 66-80, in place of "CtlPgUp CtlPgDn"
//   day sheet        row 8, columns 33-47, in place of " 48 HALF HOURS "

#include <string_view>

#include "platform/files/file_services.h"
#include "screen/engine.h"

namespace screen {

inline constexpr std::string_view kReadOnlyLabel = " READ ONLY COPY";

// Why the copy only reads, for the opening screen: another copy holds the set
// (a sharing violation), or the files cannot be written. `why` is the file
// set's refusal to write (not ok()).
std::string_view ReadOnlySentence(const platform::DosError& why);

// Writes the text at row and column in black on light grey. The current
// colour is as it was afterwards.
void ShowNotice(Engine& engine, int row, int col, std::string_view text);

}  // namespace screen
