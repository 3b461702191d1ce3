#include "platform/files/output_file.h"
#include "shell/values.h"
#include "tools/files/commands.h"
#include "tools/files/export_formats.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/file_set_scan.h"

namespace tools {

namespace {

// Text gathered before it is sent on.
constexpr std::size_t kChunk = std::size_t{64} << 10;
// Lines about days left out or kept with damage, before the rest is counted.
constexpr std::size_t kMostChangeLines = 1000;

// The per-day forms carry no UIDs; every per-event form does.
bool NeedsUids(Format format) {
  return format == Format::kIcs || format == Format::kCsv || format == Format::kJson;
}

}  // namespace

int RunExport(platform::FileServices& files, const std::string& directory,
              const ExportRequest& request, Output* output) {
  auto fail = [&](const std::string& why) {
    output->err += "quendaro-files: " + why + "\n";
    return kExitError;
  };
  OpenedSet set(files);
  std::string failed;
  const platform::DosError error = set.Open(files, directory, &failed);
  if (!error.ok()) return fail(DosProblem(failed, error));
  const SetSources sources = set.sources();
  if (!sources.data->present()) {
    const char* kind = platform::PathKindText(sources.data->kind());
    if (*kind != '\0') {
      return fail(PathIn(files, directory, kDataName) + " is " + kind + ", not a file");
    }
    return fail("no " + std::string(kDataName) + " in " + PathIn(files, directory, ""));
  }
  std::string identity;
  if (NeedsUids(request.format)) {
    const SetIdentity id = ReadSetIdentity(files, directory, true);
    if (!id.problem.empty()) return fail(id.problem + "; nothing exported");
    if (id.from_path) {
      output->err += "quendaro-files: note: " + PathIn(files, directory, "") + " cannot hold " +
                     kSetIdentityName + "; the UIDs are made from the directory's path\n";
    }
    identity = id.digits;
  }
  const Scan scan = ScanFileSet(sources);
  if (!scan.read_error.ok()) {
    return fail(DosProblem(PathIn(files, directory, FileName(scan.read_failed)), scan.read_error));
  }

  platform::OutputFile file;
  // "-" is standard output, as for other programs.
  const bool to_results = request.path.empty() || request.path == "-";
  const std::string path = to_results ? "" : files.FullPath(request.path);
  for (const char* name : {kDataName, kMemoName, kKeyName, kSetIdentityName}) {
    if (path == PathIn(files, directory, name)) {
      return fail(path + " is a file of the set itself; export writes elsewhere");
    }
  }
  if (!path.empty()) {
    const int opened = file.Open(path);
    if (opened != 0) return fail(ErrnoProblem(path, opened));
  }
  int write_error = 0;
  std::string chunk;
  auto send = [&](bool all) {
    if (write_error != 0 || (!all && chunk.size() < kChunk)) return write_error == 0;
    if (path.empty()) {
      if (!output->Send(chunk)) write_error = output->stream_error;
    } else {
      write_error = file.Write(chunk);
    }
    chunk.clear();
    return write_error == 0;
  };

  ExportWriter writer(request.format, identity);
  writer.Head(chunk);
  std::vector<std::string> changes;
  std::size_t more_changes = 0;
  const ChangeListener change = [&](const std::string& line) {
    if (changes.size() < kMostChangeLines) {
      changes.push_back(line);
    } else {
      ++more_changes;
    }
  };
  ForEachLeftOutRecord(scan, change);
  std::size_t exported = 0;
  const platform::DosError read_error = ForEachSoundDay(
      scan, request.from != 0 ? request.from : quendaro::kFirstDaynum,
      request.to != 0 ? request.to : quendaro::kLastDaynum,
      [&](const Day& day) {
        // A day without lines and remark shows nothing in any calendar: it is not written.
        if (CountMorning(day) + CountAfternoon(day) == 0 && IsBlank(day.remark)) return true;
        writer.Add(chunk, day);
        ++exported;
        return send(false);
      },
      change);
  if (!read_error.ok()) return fail(DosProblem(PathIn(files, directory, kDataName), read_error));
  writer.Tail(chunk);
  send(true);
  if (write_error == 0 && !path.empty()) write_error = file.Finish();
  // A failed standard output is told by the program's main, once.
  if (write_error != 0) return path.empty() ? kExitError : fail(ErrnoProblem(path, write_error));
  if (scan.problem_count == 0) return kExitOk;
  for (const std::string& line : changes) output->err += "quendaro-files: " + line + "\n";
  if (more_changes > 0) {
    output->err += "quendaro-files: and " + std::to_string(more_changes) + " more such days\n";
  }
  output->err += "quendaro-files: the file set has " + std::to_string(scan.problem_count) +
                 (scan.problem_count == 1 ? " problem" : " problems") +
                 " ('quendaro-files check' lists them); " + std::to_string(exported) +
                 " days exported as far as they could be read\n";
  return kExitProblems;
}

}  // namespace tools
