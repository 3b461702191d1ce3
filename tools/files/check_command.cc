#include "tools/files/commands.h"
#include "tools/files/set/file_set_scan.h"

namespace tools {

int RunCheck(platform::FileServices& files, const std::string& directory, Output* output) {
  OpenedSet set(files);
  std::string failed;
  const platform::DosError error = set.Open(files, directory, &failed);
  if (!error.ok()) {
    output->err += "quendaro-files: " + DosProblem(failed, error) + "\n";
    return kExitError;
  }
  if (set.sources().none_there()) {
    output->err += "quendaro-files: no file set (" + std::string(kDataName) + ", " + kMemoName +
                   ", " + kKeyName + ") in " + PathIn(files, directory, "") + "\n";
    return kExitError;
  }
  // Each problem goes out as it is found.
  const Scan scan = ScanFileSet(set.sources(), [output](const Finding& problem) {
    output->Send(FindingText(problem) + "\n");
  });
  if (!scan.read_error.ok()) {
    output->err += "quendaro-files: " +
                   DosProblem(PathIn(files, directory, FileName(scan.read_failed)),
                              scan.read_error) +
                   "\n";
    return kExitError;
  }
  if (scan.problem_count > 0) {
    output->err += "quendaro-files: " + std::to_string(scan.problem_count) +
                   (scan.problem_count == 1 ? " problem" : " problems") +
                   " found; 'quendaro-files repair' mends them\n";
    return kExitProblems;
  }
  output->Send("sound: " + ScanSummary(scan) + "\n");
  return kExitOk;
}

}  // namespace tools
