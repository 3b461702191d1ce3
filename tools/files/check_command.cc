#include "tools/files/commands.h"
#include "tools/files/set/file_set_scan.h"
#include "tools/files/set/reading_witness.h"

namespace tools {

namespace {

// Readings of a set that another program keeps saving into, before the
// last one is reported as it is.
constexpr int kAttempts = 5;
// Findings held back while a save might still make them void; past these
// they go out as found, and that reading is the last.
constexpr std::size_t kHeldBack = 1000;

}  // namespace

int RunCheck(platform::FileServices& files, const std::string& directory, Output* output) {
  ReadingWitness witness(files, directory);
  for (int attempt = 1;; ++attempt) {
    std::string why;
    if (!witness.Begin(&why)) {
      output->err += "quendaro-files: " + why + "\n";
      return kExitHeld;
    }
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
    // The first findings wait for the end of the reading: damage that a save
    // under way made seem is no damage, and the set is read again.
    std::vector<std::string> held;
    bool sent = false;
    const Scan scan = ScanFileSet(set.sources(), [&](const Finding& problem) {
      if (!sent && held.size() < kHeldBack) {
        held.push_back(FindingText(problem) + "\n");
        return;
      }
      if (!sent) {
        for (const std::string& line : held) output->Send(line);
        held.clear();
        sent = true;
      }
      output->Send(FindingText(problem) + "\n");
    });
    const bool again = !sent && attempt < kAttempts && witness.SaveCameBetween();
    if (again && (scan.problem_count > 0 || !scan.read_error.ok())) continue;
    for (const std::string& line : held) output->Send(line);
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
}

}  // namespace tools
