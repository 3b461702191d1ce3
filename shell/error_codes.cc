/*
 * Turns error numbers into the texts and report lines of a fatal error. One table, indexed by the
 * code, serves the run time's own codes and, in its first entries, the DOS errors. ErrorCodeLine
 * and DosErrorLine each choose a number and a text and leave the layout to Line, while
 * ParameterCountError fills in a FatalError instead.
 */
#include "shell/error_codes.h"

#include <array>
#include <cstdio>

namespace quendaro {

namespace {

// Index = code. Codes 1-18 are the DOS error numbers.
constexpr std::array<std::string_view, 67> kTexts = {
    "",                                              // 0 success
    "INVALID FUNCTION NUMBER",                       // 1
    "FILE NOT FOUND",                                // 2
    "PATH NOT FOUND",                                // 3
    "TOO MANY OPEN FILES",                           // 4
    "ACCESS DENIED",                                 // 5
    "INVALID HANDLE",                                // 6
    "MEMORY CORRUPTED",                              // 7
    "INSUFFICIENT MEMORY",                           // 8
    "INVALID MEMORY BLOCK ADDRESS",                  // 9
    "INVALID ENVIRONMENT",                           // 10
    "INVALID FORMAT",                                // 11
    "INVALID ACCESS CODE",                           // 12
    "INVALID DATA",                                  // 13
    "UNKNOWN DOS ERROR",                             // 14
    "INVALID DRIVE",                                 // 15
    "CAN'T DELETE CURRENT DIRECTORY",                // 16
    "NOT SAME DEVICE",                               // 17
    "NO MORE FILES",                                 // 18
    "MODULE NOT FOUND",                              // 19
    "PROCEDURE OR FUNCTION NOT FOUND",               // 20
    "SUBSCRIPT OUT OF RANGE",                        // 21
    "INCORRECT NUMBER OF PARAMETERS",                // 22
    "DEFINED AS FUNCTION IN BINARY MODULE",          // 23
    "DEFINED AS PROCEDURE IN BINARY MODULE",         // 24
    "EXTERNAL PARAMETER NOT PASSED",                 // 25
    "FLOATING POINT EXCEPTION ERROR",                // 26
    "DATA FILE DOES NOT MATCH PROGRAM",              // 27
    "",                                              // 28
    "RETURN LOCATION WOULD BE OVERLAID",             // 29
    "ENTRY NOT FOUND",                               // 30
    "ENTRY NOT AVAILABLE",                           // 31
    "FILE IS ALREADY LOCKED",                        // 32
    "RECORD NOT AVAILABLE",                          // 33
    "END OF FILE",                                   // 34
    "RECORD NOT FOUND",                              // 35
    "INVALID DATA FILE",                             // 36
    "FILE NOT OPEN",                                 // 37
    "INVALID KEY FILE",                              // 38
    "DISK FULL",                                     // 39 the DOS number of a full disk,
                                                     //    the only way the code arises here
    "CREATES DUPLICATE KEY",                         // 40
    "MODULE NOT COMPILED WITH CURRENT GLOBAL DATA",  // 41
    "INVALID KEY DECLARATION",                       // 42
    "RECORD IS ALREADY HELD",                        // 43
    "PROGRAM FILE IS DAMAGED",                       // 44 a program-loading check
    "INVALID FILENAME",                              // 45
    "KEY FILE MUST BE REBUILT",                      // 46
    "INVALID RECORD DECLARATION",                    // 47
    ".SYM FILE NOT FOUND",                           // 48
    "UNABLE TO LOG TRANSACTION",                     // 49
    "MISSING RETURN",                                // 50
    "FILE ALREADY OPEN",                             // 51
    " HAS COMPILE ERRORS",                           // 52
    "PROGRAM FILE DOES NOT MATCH",                   // 53 a program-loading check
    "NO CREATE ATTRIBUTE",                           // 54
    "FILE MUST BE SHARED",                           // 55
    "KEY AND FILE MISMATCH",                         // 56
    "EXTERNAL PARAMETER TYPE MISMATCH",              // 57
    "NO OPEN SCREEN",                                // 58
    "LOGOUT ALREADY ACTIVE",                         // 59
    "INVALID MEMO FILE",                             // 60
    "EXTERNAL PARAMETER EXPECTED",                   // 61
    "ASK/ACCEPT IN IDLE PROCEDURE",                  // 62
    "EXCLUSIVE ACCESS REQUIRED",                     // 63
    "SHARING VIOLATION",                             // 64
    "UNABLE TO ROLLBACK TRANSACTION",                // 65
    "INVALID FILE EXTENSION",                        // 66
};

// DosErrorLine must not read the table above this entry, because the numbers there have other
// meanings: entry 32 is "FILE IS ALREADY LOCKED", while the extended DOS error 32 is a sharing
// violation.
constexpr int kDosTableLast = 18;
// The one code past the table that keeps "UNKNOWN ERROR" in ErrorCodeLine.
constexpr int kInternalCode = 999;

// Puts one blank between number and text, then strips trailing blanks, so an empty text leaves
// none behind: label "DOS ERROR :" with 0 and "" gives "DOS ERROR :0".
std::string Line(const char* label, int number, std::string_view text) {
  // Holds only label and number: 11 characters of label, at most 11 of a 32-bit int, a blank and
  // the closing zero make 24. The text is appended to the string instead, so its length doesn't
  // matter here.
  char head[32];
  std::snprintf(head, sizeof head, "%s%d ", label, number);
  std::string line = head;
  line += text;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

std::string_view ErrorText(int code) {
  // Both ends are checked, so a negative code reads "UNKNOWN ERROR" just as 67 does. Code 28 lies
  // in the table but has an empty text.
  if (code >= 0 && code < static_cast<int>(kTexts.size())) return kTexts[code];
  return "UNKNOWN ERROR";
}

std::string ErrorCodeLine(int code) {
  std::string_view text = ErrorText(code);
  // Only codes past the upper end change their text: 67 reads "** INTERNAL ERROR **", while -1
  // keeps the "UNKNOWN ERROR" it got from ErrorText.
  if (code >= static_cast<int>(kTexts.size()) && code != kInternalCode)
    text = "** INTERNAL ERROR **";
  return Line("ERROR CODE:", code, text);
}

std::string DosErrorLine(int code, int dos_error, int extended) {
  // This test must come first. When the code is also 5, the next test would find the DOS error
  // equal to it and report 0 without a text, and the sharing violation would be lost.
  if (dos_error == error::kAccessDenied && extended == platform::dos::kExtendedSharingViolation)
    return Line("DOS ERROR :", platform::dos::kExtendedSharingViolation, "SHARING VIOLATION");
  // No DOS error at all (a damaged file, a run-time error): nothing to name.
  if (dos_error == code || dos_error == 0) return Line("DOS ERROR :", 0, "");
  // Here the DOS error differs from the code and adds something to it: code 36 with DOS error 2
  // gives "DOS ERROR :2 FILE NOT FOUND".
  if (dos_error >= 1 && dos_error <= kDosTableLast)
    return Line("DOS ERROR :", dos_error, kTexts[dos_error]);
  // Negative numbers and those above 18 keep their number in the line: 19 gives "DOS ERROR :19
  // UNKNOWN DOS ERROR", not the table's "MODULE NOT FOUND".
  return Line("DOS ERROR :", dos_error, "UNKNOWN DOS ERROR");
}

FatalError ParameterCountError(int defined, int passed) {
  char context[64];
  // With 3 defined and 5 passed the context is "3 DEFINED - 5 PASSED". Even two 32-bit numbers of
  // 11 characters need only 41 bytes with the closing zero.
  std::snprintf(context, sizeof context, "%d DEFINED - %d PASSED", defined, passed);
  // Members not named here take their default values.
  return FatalError{.context = context, .code = error::kIncorrectParameterCount};
}

}  // namespace quendaro
