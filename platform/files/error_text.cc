/*
 * Turns a DOS error back into words for a user, going from the most exact source to the least:
 * refusals with words of their own, the errno kept in the error, then a table from number to
 * errno.
 */
#include "platform/files/error_text.h"

#include <cerrno>
#include <cstring>

#include "platform/files/dos_errors.h"

namespace platform {

namespace {

struct DosToErrno {
  int dos;
  int error_number;
};

// The first errno that DosErrorFromErrno turns into each number.
constexpr DosToErrno kDosToErrno[] = {
    {dos::kInvalidFunction, EINVAL}, {dos::kFileNotFound, ENOENT},
    {dos::kPathNotFound, ENOENT},    {dos::kTooManyOpenFiles, EMFILE},
    {dos::kAccessDenied, EACCES},    {dos::kInvalidHandle, EBADF},
    {dos::kInsufficientMemory, ENOMEM}, {dos::kNotReady, ENXIO},
    {dos::kWriteFault, EIO},         {dos::kReadFault, EIO},
    {dos::kDiskFull, ENOSPC},        {dos::kFileExists, EEXIST},
};

}  // namespace

std::string ErrnoText(int error_number) { return std::strerror(error_number); }

std::string SystemErrorText(const DosError& error) {
  // These three share code 5 and must be tested first, or the table would call them all
  // "Permission denied".
  if (error == SharingViolation()) return "Locked by another program";
  if (error == SymbolicLinkRefused()) return "Is a symbolic link, not a file";
  if (error == NotRegularFileRefused()) return "Not a regular file";
  if (error.system != 0) return ErrnoText(error.system);
  for (const DosToErrno& entry : kDosToErrno) {
    if (entry.dos == error.code) return ErrnoText(entry.error_number);
  }
  // Reached by numbers the table lacks: a bare 31 reads "Input/output error (DOS error 31)".
  return "Input/output error (DOS error " + std::to_string(error.code) + ")";
}

}  // namespace platform
