#include "shell/error_codes.h"
#include "tools/files/commands.h"
#include "tools/files/file_set_scan.h"

namespace tools {

std::string DosProblem(const std::string& doing, const std::string& path,
                       const platform::DosError& error) {
  std::string text = doing + " " + path + ": DOS error " + std::to_string(error.code);
  if (error.extended != error.code) text += " (extended " + std::to_string(error.extended) + ")";
  return text + " " + std::string(quendaro::ErrorText(error.code));
}

int RunCheck(platform::FileServices& files, const std::string& directory, Output* output) {
  FileSetImage image;
  std::string failed;
  const platform::DosError error = ReadFileSet(files, directory, &image, &failed);
  if (!error.ok()) {
    output->err += "quendaro-files: " + DosProblem("cannot read", failed, error) + "\n";
    return kExitError;
  }
  if (!image.any_present()) {
    output->err += "quendaro-files: no file set (" + std::string(kDataName) + ", " + kMemoName +
                   ", " + kKeyName + ") in " + PathIn(files, directory, "") + "\n";
    return kExitError;
  }
  const Scan scan = ScanFileSet(image);
  for (const Finding& problem : scan.problems) output->out += FindingText(problem) + "\n";
  if (!scan.problems.empty()) {
    output->err += "quendaro-files: " + std::to_string(scan.problems.size()) +
                   (scan.problems.size() == 1 ? " problem" : " problems") +
                   " found; 'quendaro-files repair' mends them\n";
    return kExitProblems;
  }
  output->out += "sound: " + ScanSummary(scan) + "\n";
  return kExitOk;
}

}  // namespace tools
