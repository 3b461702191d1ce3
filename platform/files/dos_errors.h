#pragma once
// DOS error numbers, and the one place where a POSIX errno becomes one.
//
// The storage layer reports every failed file call with the number DOS would
// have given, so that its last error code, its texts and its fatal report read
// as they always did. Numbers 1-18 have texts of their own; the extended
// numbers from 19 up (write fault, sharing violation, disk full, ...) are
// shown as "UNKNOWN DOS ERROR" except 32 with code 5, "SHARING VIOLATION".

#include <string>

#include "platform/files/file_services.h"

namespace platform {
namespace dos {

inline constexpr int kInvalidFunction = 1;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInsufficientMemory = 8;
inline constexpr int kInvalidData = 13;
inline constexpr int kNotReady = 21;
inline constexpr int kWriteFault = 29;
inline constexpr int kReadFault = 30;
inline constexpr int kGeneralFailure = 31;
inline constexpr int kExtendedSharingViolation = 32;  // the call reports 5, access denied
inline constexpr int kDiskFull = 39;
inline constexpr int kFileExists = 80;

// Extended errors of this system's own, beyond the DOS numbers, carried with
// code 5 (access denied): the name is not a regular file, so it is no file of
// the calendar's to open, create or truncate.
inline constexpr int kSymbolicLink = 256;   // the name is a symbolic link
inline constexpr int kNotRegularFile = 257; // a FIFO, a device, a socket or a directory

}  // namespace dos

// What the failed call was doing: an input/output error is a read fault while
// reading, a write fault while writing or committing, a general failure else.
enum class FileOperation { kRead, kWrite, kOther };

// The DOS error of a failed call from its errno. Code and extended error are
// the same number; a sharing violation is made by SharingViolation() instead.
DosError DosErrorFromErrno(int error_number, FileOperation operation = FileOperation::kOther);

// A failure whose extended error is its own number (every one but a sharing
// violation and this system's own refusals below).
inline DosError PlainDosError(int code) { return {code, code}; }

// Another program holds the file (DOS error 5, extended error 32).
inline DosError SharingViolation() { return {dos::kAccessDenied, dos::kExtendedSharingViolation}; }

// The name is a symbolic link, or not a regular file (extended errors 256, 257).
inline DosError SymbolicLinkRefused() { return {dos::kAccessDenied, dos::kSymbolicLink}; }
inline DosError NotRegularFileRefused() { return {dos::kAccessDenied, dos::kNotRegularFile}; }

}  // namespace platform
