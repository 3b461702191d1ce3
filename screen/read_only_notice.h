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

#include "screen/engine.h"

namespace screen {

inline constexpr std::string_view kReadOnlyLabel = " READ ONLY COPY";

// Why the copy only reads, for the opening screen: another copy holds the
// set, or the files cannot be written. The caller, which knows why, chooses.
inline constexpr std::string_view kHeldElsewhereSentence =
    " ANOTHER COPY OF THE CALENDAR HOLDS THE FILES: THIS COPY ONLY READS ";
inline constexpr std::string_view kCannotWriteSentence =
    " THE FILES CANNOT BE WRITTEN HERE: THIS COPY ONLY READS ";

// Writes the text at row and column in black on light grey. The current
// colour is as it was afterwards.
void ShowNotice(Engine& engine, int row, int col, std::string_view text);

}  // namespace screen
