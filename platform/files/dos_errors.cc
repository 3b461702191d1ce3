#include "platform/files/dos_errors.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

struct ErrnoToDos {
  int error_number;
  int dos;
};

// kIoFault stands for the input/output errors, whose DOS number depends on
// what the call was doing (see FileOperation).
constexpr int kIoFault = -1;

// Where DOS has no matching number, the nearest one that makes a user do the
// right thing: a full disk (39) for every "no room" condition, including a
// file grown past the system's limit; access denied (5) for everything that
// a permission, a read-only file system or a busy file refuses.
constexpr ErrnoToDos kErrnoToDos[] = {
    {ENOENT, dos::kFileNotFound},
    {ENOTDIR, dos::kPathNotFound},
    {ENAMETOOLONG, dos::kPathNotFound},
    {ELOOP, dos::kPathNotFound},
    {EMFILE, dos::kTooManyOpenFiles},
    {ENFILE, dos::kTooManyOpenFiles},
    {EACCES, dos::kAccessDenied},
    {EPERM, dos::kAccessDenied},
    {EISDIR, dos::kAccessDenied},
    {ETXTBSY, dos::kAccessDenied},
    {EBUSY, dos::kAccessDenied},
    {EROFS, dos::kAccessDenied},
    {EWOULDBLOCK, dos::kAccessDenied},
    {EBADF, dos::kInvalidHandle},
    {ENOMEM, dos::kInsufficientMemory},
    {ENOSPC, dos::kDiskFull},
    {EDQUOT, dos::kDiskFull},
    {EFBIG, dos::kDiskFull},
    {EEXIST, dos::kFileExists},
    {EINVAL, dos::kInvalidFunction},
    {ENXIO, dos::kNotReady},
    {ENODEV, dos::kNotReady},
    {EIO, kIoFault},
};

}  // namespace

DosError DosErrorFromErrno(int error_number, FileOperation operation) {
  int dos = dos::kGeneralFailure;
  for (const ErrnoToDos& entry : kErrnoToDos) {
    if (entry.error_number == error_number) {
      dos = entry.dos;
      break;
    }
  }
  if (dos == kIoFault) {
    dos = operation == FileOperation::kRead    ? dos::kReadFault
          : operation == FileOperation::kWrite ? dos::kWriteFault
                                               : dos::kGeneralFailure;
  }
  return {dos, dos, error_number};
}

}  // namespace platform
