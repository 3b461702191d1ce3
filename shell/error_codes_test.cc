/*
 * Checks the functions that turn numeric error codes into the words of a halt report. ErrorText
 * gives the bare text of a code, ErrorCodeLine joins a code and its text into one line, and
 * DosErrorLine picks what to say about the DOS side from three numbers. The tables hold exact
 * strings, so a change in wording or spacing fails here.
 */
#include "shell/error_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace quendaro {
namespace {

TEST(ErrorText, TableTextsAndUnknownBeyond) {
  struct Case {
    int code;
    const char* text;
  };
  const Case kCases[] = {
      {0, ""},
      {1, "INVALID FUNCTION NUMBER"},
      {2, "FILE NOT FOUND"},
      {14, "UNKNOWN DOS ERROR"},
      {18, "NO MORE FILES"},
      {19, "MODULE NOT FOUND"},
      {22, "INCORRECT NUMBER OF PARAMETERS"},
      {28, ""},
      {35, "RECORD NOT FOUND"},
      {37, "FILE NOT OPEN"},
      {39, "DISK FULL"},  // the window of a full disk says so
      {46, "KEY FILE MUST BE REBUILT"},
      {52, " HAS COMPILE ERRORS"},
      {64, "SHARING VIOLATION"},
      {65, "UNABLE TO ROLLBACK TRANSACTION"},
      {66, "INVALID FILE EXTENSION"},
      {67, "UNKNOWN ERROR"},
      {999, "UNKNOWN ERROR"},
      {65535, "UNKNOWN ERROR"},
  };
  for (const Case& c : kCases) EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
}

TEST(ErrorText, EveryCodeUpTo66HasItsOwnTextExceptTheEmptyOnes) {
  // The range leaves out 0, whose text is empty, and stops before 67, where ErrorText falls back
  // to UNKNOWN ERROR; 28 is skipped because its text is empty too.
  for (int code = 1; code <= 66; ++code) {
    if (code == 28) continue;
    EXPECT_FALSE(ErrorText(code).empty()) << code;
    EXPECT_NE(ErrorText(code), "UNKNOWN ERROR") << code;
  }
}

TEST(HaltReport, ErrorCodeLine) {
  struct Case {
    int code;
    const char* line;
  };
  // For 67 the line says ** INTERNAL ERROR ** although ErrorText(67) is UNKNOWN ERROR; 999 keeps
  // that text.
  const Case kCases[] = {
      {36, "ERROR CODE:36 INVALID DATA FILE"},
      {22, "ERROR CODE:22 INCORRECT NUMBER OF PARAMETERS"},
      {5, "ERROR CODE:5 ACCESS DENIED"},
      {66, "ERROR CODE:66 INVALID FILE EXTENSION"},
      {67, "ERROR CODE:67 ** INTERNAL ERROR **"},
      {500, "ERROR CODE:500 ** INTERNAL ERROR **"},
      {999, "ERROR CODE:999 UNKNOWN ERROR"},
      {28, "ERROR CODE:28"},  // an empty text leaves no trailing blank
      {0, "ERROR CODE:0"},
  };
  for (const Case& c : kCases) EXPECT_EQ(ErrorCodeLine(c.code), c.line) << c.code;
}

TEST(HaltReport, DosErrorLine) {
  struct Case {
    int code;
    int dos_error;
    int extended;
    const char* line;
  };
  // Where a number other than 0 is shown, it is the extended error: 36, 5, 32 gives 32. DOS
  // numbers have texts of their own: 19 is UNKNOWN DOS ERROR here but MODULE NOT FOUND as an error
  // code.
  const Case kCases[] = {
      {5, 5, 32, "DOS ERROR :32 SHARING VIOLATION"},   // even when it equals the code
      {36, 5, 32, "DOS ERROR :32 SHARING VIOLATION"},
      {36, 5, 5, "DOS ERROR :5 ACCESS DENIED"},
      {5, 5, 5, "DOS ERROR :0"},                       // the code already says it
      {29, 29, 29, "DOS ERROR :0"},
      {36, 2, 2, "DOS ERROR :2 FILE NOT FOUND"},
      {36, 1, 1, "DOS ERROR :1 INVALID FUNCTION NUMBER"},
      {36, 18, 18, "DOS ERROR :18 NO MORE FILES"},
      {36, 19, 19, "DOS ERROR :19 UNKNOWN DOS ERROR"},
      {36, 29, 29, "DOS ERROR :29 UNKNOWN DOS ERROR"},
      {36, 0, 0, "DOS ERROR :0"},  // no DOS error took part
      {22, 0, 0, "DOS ERROR :0"},
      {0, 0, 0, "DOS ERROR :0"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(DosErrorLine(c.code, c.dos_error, c.extended), c.line)
        << c.code << " " << c.dos_error << " " << c.extended;
  }
}

}  // namespace
}  // namespace quendaro
