#pragma once
// The commands of quendaro-files. Each works on the file set in
// `directory` (the current directory when empty), puts what it has to say
// into `out` (results) and `err` (errors and what was left out), and returns
// the exit status (set/output.h). Import and sync live in rooms of their
// own (import/import_command.h, sync/sync_command.h).

#include <cstdint>
#include <string>

#include "platform/devices.h"
#include "platform/files/file_services.h"
#include "tools/files/command_line.h"
#include "tools/files/import/import_command.h"
#include "tools/files/set/output.h"
#include "tools/files/sync/sync_command.h"

namespace tools {

// What export writes.
struct ExportRequest {
  Format format = Format::kIcs;
  std::string path;        // empty: the results (Output)
  std::int32_t from = 0;   // day numbers; 0: the first or last calendar day
  std::int32_t to = 0;
  // Threads that make the text of a file written as the set is read: 0 for
  // as many as the machine's cores allow, 1 for none (the scan's own). And
  // the days each is handed at a time (0: the usual number). For the tests.
  unsigned threads = 0;
  std::size_t batch_days = 0;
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

// Writes options.text into the day of options.date: on the half hours from
// options.slot on, or into the remark (after a blank, as import adds to it).
// The writer lock is taken before the day is read. Returns 0 when it is
// saved (or was there already; a text cut to fit is reported in `err`), 1
// when a half hour holds another text and --replace was not given, or the
// remark has no room (nothing saved), kExitHeld when another program holds
// the set, 2 for a date or file error.
int RunAdd(platform::FileServices& files, platform::Clock& clock, const Options& options,
           Output* output);

}  // namespace tools
