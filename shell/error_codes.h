#pragma once
// Error codes of the file layer and the run time, and their texts.
//
// Codes 1-18 are the DOS error numbers (platform/files/dos_errors.h); the file
// layer's own codes follow.
// Code 0 is success and has the empty text; codes above 66 read "UNKNOWN ERROR".

#include <string>
#include <string_view>

#include "platform/files/dos_errors.h"
#include "shell/fatal.h"

namespace quendaro {

namespace error {
inline constexpr int kOk = 0;
// A DOS error passed on as the code itself.
inline constexpr int kFileNotFound = platform::dos::kFileNotFound;
inline constexpr int kPathNotFound = platform::dos::kPathNotFound;
inline constexpr int kTooManyOpenFiles = platform::dos::kTooManyOpenFiles;
inline constexpr int kAccessDenied = platform::dos::kAccessDenied;
inline constexpr int kInsufficientMemory = platform::dos::kInsufficientMemory;
inline constexpr int kIncorrectParameterCount = 22;
inline constexpr int kRecordNotAvailable = 33;
inline constexpr int kRecordNotFound = 35;
inline constexpr int kInvalidDataFile = 36;
inline constexpr int kFileNotOpen = 37;
inline constexpr int kInvalidKeyFile = 38;
inline constexpr int kDuplicateKey = 40;
inline constexpr int kInvalidFilename = 45;
inline constexpr int kKeyFileMustBeRebuilt = 46;
inline constexpr int kInvalidRecordDeclaration = 47;
inline constexpr int kFileAlreadyOpen = 51;
inline constexpr int kNoCreateAttribute = 54;
inline constexpr int kNoOpenScreen = 58;
inline constexpr int kInvalidMemoFile = 60;
// The run time's own code 64, "SHARING VIOLATION"; a file held by another
// program is reported with DOS error 5 and extended error 32
// (platform::dos::kExtendedSharingViolation) instead.
inline constexpr int kSharingViolation = 64;
inline constexpr int kInvalidFileExtension = 66;
}  // namespace error

// The text of a code: "" for 0, the table text for 1-66, "UNKNOWN ERROR" otherwise.
std::string_view ErrorText(int code);

// The report lines of a fatal error, without trailing blanks:
//   "ERROR CODE:%d %s"  (codes above 66 other than 999 show "** INTERNAL ERROR **")
//   "DOS ERROR :%d %s"  ("SHARING VIOLATION" with 32 for DOS error 5 / extended 32;
//                        0 and no text when the DOS error equals the code or is 0; the DOS
//                        table text for 1-18; "UNKNOWN DOS ERROR" for others)
std::string ErrorCodeLine(int code);
std::string DosErrorLine(int code, int dos_error, int extended);

// The fatal error of a call that passes more values than the called code
// defines parameters: code 22, context "<defined> DEFINED - <passed> PASSED".
FatalError ParameterCountError(int defined, int passed);

}  // namespace quendaro
