#pragma once
// The display pictures both ways: a value to the text a field shows, and the
// text in a field back to the value.
//
//   two-digit  2 cells   " 7", "12"; 0 shows as two blanks
//   date      11 cells   "DEC 21,2026", "DEC  5,2026" (a day number; blanks for no date)
//   time       7 cells   "12:00AM", " 1:30AM", "11:30PM" (a clock time; blanks for none)
//   text 17   17 cells   the text cut or blank-padded

#include <string>
#include <string_view>

#include "screen/screen_definition.h"
#include "shell/values.h"

namespace screen {

// Picture::kNone gives the number's plain decimal text.
std::string PictureOfNumber(quendaro::REAL value, Picture picture);
// A text through a number picture is first read as a number (its leading
// decimal digits after blanks); through kText17 it is cut or padded.
std::string PictureOfText(std::string_view text, Picture picture);
// The value a number picture's text shows: 0 for blanks or text it cannot read.
quendaro::REAL NumberOfPicture(std::string_view text, Picture picture);
// True for the pictures that show numbers (two-digit, date, time).
bool IsNumberPicture(Picture picture);

}  // namespace screen
