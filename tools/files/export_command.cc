#include "tools/files/commands.h"
#include "tools/files/event_uid.h"
#include "tools/files/export_formats.h"
#include "tools/files/file_set_scan.h"

namespace tools {

int RunExport(platform::FileServices& files, const std::string& directory, Format format,
              const std::string& path, Output* output) {
  FileSetImage image;
  std::string failed;
  platform::DosError error = ReadFileSet(files, directory, &image, &failed);
  if (!error.ok()) {
    output->err += "quendaro-files: " + DosProblem("cannot read", failed, error) + "\n";
    return kExitError;
  }
  if (!image.data.present) {
    output->err += "quendaro-files: no " + std::string(kDataName) + " in " +
                   PathIn(files, directory, "") + "\n";
    return kExitError;
  }
  const Scan scan = ScanFileSet(image);
  std::vector<std::string> left_out;
  // A day without lines and remark shows nothing in any calendar: it is not written.
  std::vector<Day> days;
  for (Day& day : SoundDays(scan, &left_out)) {
    if (CountMorning(day) + CountAfternoon(day) > 0 || !IsBlank(day.remark)) {
      days.push_back(std::move(day));
    }
  }
  std::string text;
  switch (format) {
    case Format::kIcs: {
      const SetIdentity identity = ReadSetIdentity(files, directory, /*may_create=*/true);
      if (!identity.problem.empty()) {
        output->err += "quendaro-files: " + identity.problem + "; nothing exported\n";
        return kExitError;
      }
      if (identity.from_path) {
        output->err += "quendaro-files: note: " + PathIn(files, directory, "") + " cannot hold " +
                       kSetIdentityName + "; the UIDs are made from the directory's path\n";
      }
      text = ExportIcs(days, identity.digits);
      break;
    }
    case Format::kCsv:
      text = ExportCsv(days);
      break;
    case Format::kJson:
      text = ExportJson(days);
      break;
  }
  if (path.empty()) {
    output->out += text;
  } else {
    const std::string full = files.FullPath(path);
    error = WriteWholeFile(files, full, Bytes(text.begin(), text.end()));
    if (!error.ok()) {
      output->err += "quendaro-files: " + DosProblem("cannot write", full, error) + "\n";
      return kExitError;
    }
  }
  if (scan.problems.empty()) return kExitOk;
  for (const std::string& line : left_out) output->err += "quendaro-files: " + line + "\n";
  output->err += "quendaro-files: the file set has " + std::to_string(scan.problems.size()) +
                 (scan.problems.size() == 1 ? " problem" : " problems") +
                 " ('quendaro-files check' lists them); " + std::to_string(days.size()) +
                 " days exported as far as they could be read\n";
  return kExitProblems;
}

}  // namespace tools
