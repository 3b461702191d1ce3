#pragma once
// The fatal reports of the data and memo files.

#include <cstdlib>
#include <string>

#include "platform/files/file_services.h"
#include "shell/fatal.h"

namespace storage {

// The result of opening or creating one file of the set: a code of the file
// layer (0 on success) and the DOS error behind it, if any.
struct [[nodiscard]] FileResult {
  int code = 0;
  platform::DosError dos;
  bool ok() const { return code == 0; }
};

inline FileResult DosFailure(const platform::DosError& dos) { return {dos.code, dos}; }

// Hands the error to the program's fatal stop, which does not return.
[[noreturn]] inline void Halt(quendaro::FatalStop& fatal, const quendaro::FatalError& error) {
  fatal.Stop(error);
  std::abort();  // Stop does not return; the call through the interface hides that
}

// A DOS call on the file failed: the report names the file followed by " :"
// and the DOS extended error; the code is the DOS error number.
[[noreturn]] inline void StopOnDosError(quendaro::FatalStop& fatal, const std::string& full_name,
                                        const platform::DosError& dos) {
  Halt(fatal, {full_name + " :" + std::to_string(dos.extended), dos.code, dos.code, dos.extended});
}

// The file's contents are damaged or foreign: the report names the file and
// carries the code; no DOS call failed.
// `reason`, when given, is the plain sentence for standard error on what is
// wrong with it.
[[noreturn]] inline void StopOnBadFile(quendaro::FatalStop& fatal, const std::string& full_name,
                                       int code, std::string reason = "") {
  Halt(fatal, {full_name, code, 0, 0, std::move(reason)});
}

}  // namespace storage
