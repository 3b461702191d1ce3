#pragma once
// The commands of quendaro-files. Each works on the file set in
// `directory` (the current directory when empty), puts what it has to say
// into `out` (results) and `err` (errors and what was left out), and returns
// the exit status (command_line.h).

#include <functional>
#include <string>
#include <string_view>

#include "platform/devices.h"
#include "platform/files/file_services.h"
#include "tools/files/command_line.h"
#include "tools/files/import_items.h"
#include "tools/files/sync_decide.h"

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

// What export writes.
struct ExportRequest {
  Format format = Format::kIcs;
  std::string path;        // empty: the results (Output)
  std::int32_t from = 0;   // day numbers; 0: the first or last calendar day
  std::int32_t to = 0;
};

// Reads only, without a lock: one line per problem and status 1, or one
// summary line and status 0.
int RunCheck(platform::FileServices& files, const std::string& directory, Output* output);

// Every readable day from `from` to `to` in date order, to the request's
// path or, when it is empty, to the results.
int RunExport(platform::FileServices& files, const std::string& directory,
              const ExportRequest& request, Output* output);

// Takes the calendar's writer lock, builds a sound set from what can be
// read, checks it, writes it beside the old files and moves it into place,
// keeping the old files as *.bak. The clock stamps the new data file.
int RunRepair(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
              Output* output);

// Puts the events of an iCalendar file (or the days of a JSON export) into
// the file set through the day sheet's operations; with `dry_run` only says
// what it would change. `clash` settles a half hour that holds other text.
int RunImport(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
              const std::string& path, bool dry_run, Output* output, Clash clash = Clash::kReport);

// Makes the file set and the vdir `vdir` alike, both ways, through the
// state file QUENDARO.SYN beside the set (sync_plan.h); with `dry_run` only
// says what it would do.
int RunSync(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
            const std::string& vdir, Prefer prefer, bool dry_run, Output* output);

// The line of a failed file call, as the system says it:
// "/x/QUENDARO.DAT: Permission denied".
std::string DosProblem(const std::string& path, const platform::DosError& error);
// The same with what was being done: "/x/in.ics: Permission denied (cannot read)".
std::string DosProblem(const std::string& doing, const std::string& path,
                       const platform::DosError& error);
// The same for an errno.
std::string ErrnoProblem(const std::string& path, int error_number);

}  // namespace tools
