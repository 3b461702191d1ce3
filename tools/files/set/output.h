#pragma once
// How every part of quendaro-files reports: results and errors gathered in
// an Output (or streamed out through it), the exit statuses the commands
// return, and the line of a failed file call.

#include <functional>
#include <string>
#include <string_view>

#include "platform/files/file_services.h"  // DosError

namespace tools {

struct Output {
  std::string out;
  std::string err;
  // When set, results go out through it as they are made instead of
  // gathering in `out`; it returns 0 or the errno of a failed write.
  std::function<int(std::string_view)> stream;
  int stream_error = 0;  // the first failed write's errno; nothing more is sent after it

  // Sends `text` on (or keeps it in `out`); false once a write has failed.
  bool Send(std::string_view text);
};

// Exit statuses (the manual page lists them).
inline constexpr int kExitOk = 0;
// check found damage, import left something out, search or remind found nothing
inline constexpr int kExitProblems = 1;
inline constexpr int kExitError = 2;  // a usage error, or a file could not be read or written

// Another program holds the set for writing (the calendar, or another
// quendaro-files), or a save of one has not ended within the wait: the set
// is busy, not broken, and a later run may succeed. Every command ends with
// this status then, saying who holds the set (storage::HeldSetRefusal).
inline constexpr int kExitHeld = 3;

// The line of a failed file call, as the system says it:
// "/x/QUENDARO.DAT: Permission denied".
std::string DosProblem(const std::string& path, const platform::DosError& error);
// The same with what was being done: "/x/in.ics: Permission denied (cannot read)".
std::string DosProblem(const std::string& doing, const std::string& path,
                       const platform::DosError& error);
// The same for an errno.
std::string ErrnoProblem(const std::string& path, int error_number);

}  // namespace tools
