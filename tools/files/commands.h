#pragma once
// The commands of quendaro-files. Each works on the file set in
// `directory` (the current directory when empty), puts what it has to say
// into `out` (results) and `err` (errors and what was left out), and returns
// the exit status (command_line.h).

#include <string>

#include "platform/devices.h"
#include "platform/file_services.h"
#include "tools/files/command_line.h"
#include "tools/files/sync_decide.h"

namespace tools {

struct Output {
  std::string out;
  std::string err;
};

// Reads only, without a lock: one line per problem and status 1, or one
// summary line and status 0.
int RunCheck(platform::FileServices& files, const std::string& directory, Output* output);

// Every readable day in date order, to `path` or, when it is empty, to out.
int RunExport(platform::FileServices& files, const std::string& directory, Format format,
              const std::string& path, Output* output);

// Takes the calendar's writer lock, builds a sound set from what can be
// read, checks it, writes it beside the old files and moves it into place,
// keeping the old files as *.bak. The clock stamps the new data file.
int RunRepair(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
              Output* output);

// Puts the events of an iCalendar file (or the days of a JSON export) into
// the file set through the day sheet's operations; with `dry_run` only says
// what it would change.
int RunImport(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
              const std::string& path, bool dry_run, Output* output);

// Makes the file set and the vdir `vdir` alike, both ways, through the
// state file QUENDARO.SYN beside the set (sync_plan.h); with `dry_run` only
// says what it would do.
int RunSync(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
            const std::string& vdir, Prefer prefer, bool dry_run, Output* output);

// "cannot read /x/QUENDARO.DAT: 5 ACCESS DENIED"
std::string DosProblem(const std::string& doing, const std::string& path,
                       const platform::DosError& error);

}  // namespace tools
