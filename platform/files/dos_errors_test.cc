/*
 * Checks the translation from errno to DOS numbers and the system text that goes with the result.
 * The numbers are written out instead of taken from the dos constants, so a changed constant fails
 * here too.
 */
#include "platform/files/dos_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/files/error_text.h"

namespace platform {
namespace {

TEST(DosErrorFromErrno, MapsEachErrnoToItsDosNumber) {
  struct Case {
    int error_number;
    FileOperation operation;
    int dos;
  };
  // EIO appears three times because its number depends on the operation: 30 for reading, 29 for
  // writing, 31 otherwise. EOVERFLOW and ECONNRESET have no table entry and fall back to 31.
  const Case kCases[] = {
      {ENOENT, FileOperation::kOther, 2},   {ENOTDIR, FileOperation::kOther, 3},
      {EMFILE, FileOperation::kOther, 4},   {ENFILE, FileOperation::kOther, 4},
      {EACCES, FileOperation::kOther, 5},   {EPERM, FileOperation::kOther, 5},
      {EROFS, FileOperation::kWrite, 5},    {EBADF, FileOperation::kRead, 6},
      {ENOMEM, FileOperation::kOther, 8},   {ENOSPC, FileOperation::kWrite, 39},
      {EDQUOT, FileOperation::kWrite, 39},  {EFBIG, FileOperation::kWrite, 39},
      {EIO, FileOperation::kRead, 30},      {EIO, FileOperation::kWrite, 29},
      {EIO, FileOperation::kOther, 31},     {EOVERFLOW, FileOperation::kOther, 31},
      {ECONNRESET, FileOperation::kRead, 31},
  };
  for (const Case& c : kCases) {
    DosError error = DosErrorFromErrno(c.error_number, c.operation);
    EXPECT_EQ(error.code, c.dos) << "errno " << c.error_number;
    EXPECT_EQ(error.extended, c.dos) << "errno " << c.error_number;
  }
}

// The system's own error rides along, in its own words, and takes no part
// in comparing DOS errors.
TEST(DosErrorFromErrno, KeepsTheSystemErrorForItsText) {
  const DosError denied = DosErrorFromErrno(EACCES);
  EXPECT_EQ(denied.system, EACCES);
  EXPECT_EQ(SystemErrorText(denied), "Permission denied");
  // EROFS and EACCES both become DOS error 5; only the errno kept beside it lets the texts differ.
  EXPECT_EQ(SystemErrorText(DosErrorFromErrno(EROFS)), "Read-only file system");
  EXPECT_EQ(denied, (DosError{5, 5}));
  // Without the system's own error, the words of the errno that gives the number.
  EXPECT_EQ(SystemErrorText(DosError{5, 5}), "Permission denied");
}

// Code 5 is shared with a plain refusal, {5, 5}, so the extended number is what tells a locked
// file apart.
TEST(DosErrorFromErrno, SharingViolationIsAccessDeniedWithExtendedError32) {
  EXPECT_EQ(SharingViolation(), (DosError{5, 32}));
}

}  // namespace
}  // namespace platform
