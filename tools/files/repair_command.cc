#include "platform/files/dos_errors.h"
#include "platform/files/file_replace.h"
#include "platform/files/keep_file.h"
#include "storage/writer_lock.h"
#include "tools/files/commands.h"
#include "tools/files/set/file_set_mend.h"
#include "tools/files/set/file_set_scan.h"
#include "tools/files/set/repair_leftovers.h"

namespace tools {

namespace {

// The calendar's writer lock: the data file open for writing, other writers
// denied. Held while the set is read, rebuilt and replaced.
platform::DosError TakeLock(platform::HeldFile& lock, const std::string& path) {
  return lock.Open(path, platform::Access::kReadWrite, platform::Sharing::kDenyWrite);
}

// The order matters: the paths built from it are handed to SetWriter::Start by position, and the
// files are replaced in this order, data first and key last.
constexpr const char* kNames[] = {kDataName, kMemoName, kKeyName};

// Lines of findings and changes told one by one, before the rest is counted.
constexpr std::size_t kMostLines = 1000;

// Holds at most kMostLines texts in memory and only counts those beyond, so a badly damaged set
// cannot flood the output.
class Lines {
 public:
  void Add(std::string line) {
    if (lines_.size() < kMostLines) {
      lines_.push_back(std::move(line));
    } else {
      ++more_;
    }
  }
  // Counts lines that the caller never had as text.
  void AddUntold(std::size_t count) { more_ += count; }
  void WriteTo(Output* output, const char* more_of) const {
    for (const std::string& line : lines_) output->Send(line + "\n");
    if (more_ > 0) output->Send("and " + std::to_string(more_) + " more " + more_of + "\n");
  }

 private:
  std::vector<std::string> lines_;
  std::size_t more_ = 0;
};

}  // namespace

int RunRepair(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
              Output* output) {
  auto fail = [&](const std::string& why) {
    output->err += "quendaro-files: " + why + "\n";
    return kExitError;
  };
  const std::string data_path = PathIn(files, directory, kDataName);
  const platform::PathKind kind = platform::KindOfPath(data_path);
  if (kind != platform::PathKind::kRegular && kind != platform::PathKind::kMissing) {
    return fail(data_path + " is " + platform::PathKindText(kind) +
                ", not a file; there is nothing to repair from");
  }
  platform::HeldFile lock(files);
  platform::DosError error = TakeLock(lock, data_path);
  if (error.code == platform::dos::kFileNotFound) {
    return fail("no " + std::string(kDataName) + " in " + PathIn(files, directory, "") +
                "; there is nothing to repair from");
  }
  if (error == platform::SharingViolation()) {
    output->err += "quendaro-files: " +
                   storage::HeldSetRefusal(storage::SetWriterOf(files, directory)) + "\n";
    return kExitHeld;
  }
  if (!error.ok()) return fail(DosProblem(data_path, error));
  // What a killed repair left goes first; a name it cannot write under is
  // told before anything is read.
  if (const std::vector<std::string> taken = RemoveRepairLeftovers(files, directory);
      !taken.empty()) {
    return fail(taken.front() + " is " + platform::PathKindText(platform::KindOfPath(taken.front())) +
                ", not a file, and takes the name repair writes a mended file under; remove or "
                "rename it; nothing changed");
  }

  OpenedSet old_set(files);
  std::string failed;
  error = old_set.Open(files, directory, &failed);
  if (!error.ok()) return fail(DosProblem(failed, error));
  const Scan scan = ScanFileSet(old_set.sources());
  if (!scan.read_error.ok()) {
    return fail(DosProblem(PathIn(files, directory, FileName(scan.read_failed)), scan.read_error) +
                "; nothing changed");
  }
  if (scan.problem_count == 0 && scan.notes.empty()) {
    output->Send("the file set is sound; nothing changed (" + ScanSummary(scan) + ")\n");
    return kExitOk;
  }

  // The new files go beside the old ones, the old ones are kept as *.bak,
  // and only then does each new file take its name in one step.
  std::string paths[3], new_paths[3];
  for (int i = 0; i < 3; ++i) {
    paths[i] = PathIn(files, directory, kNames[i]);
    new_paths[i] = paths[i] + kRepairSuffix;
  }
  // Until the new files take their names, a failure takes them away again.
  auto give_up = [&](const std::string& why) {
    for (const std::string& path : new_paths) {
      if (files.Exists(path)) (void)files.Delete(path);
    }
    return fail(why + "; nothing changed");
  };
  Lines changes;
  {
    SetWriter writer(files, clock);
    error = writer.Start(new_paths[0], new_paths[1], new_paths[2], &failed);
    if (error.ok()) {
      error = MendInto(scan, writer, [&changes](const std::string& line) { changes.Add("changed: " + line); },
                       &failed);
      if (failed == kDataName) failed = paths[0];
    }
    if (error.ok()) error = writer.Finish(&failed);
  }
  if (!error.ok()) return give_up(DosProblem(failed, error));
  {
    OpenedSet new_set(files);
    error = new_set.Open(files, directory, &failed, ".new");
    if (!error.ok()) return give_up(DosProblem(failed, error));
    const Scan proof = ScanFileSet(new_set.sources());
    if (!proof.read_error.ok() || proof.problem_count > 0 || !proof.notes.empty()) {
      const std::string first = !proof.read_error.ok() ? "it could not be read back"
                                : !proof.problems.empty() ? FindingText(proof.problems.front())
                                                          : FindingText(proof.notes.front());
      return give_up("the mended set did not pass the check (" + first + ")");
    }
    // The new data file held for writing before it takes its name, so that
    // no other writer can open the set while its files are replaced one by
    // one (the lock on the old data file goes with the old file).
    platform::HeldFile new_lock(files);
    if (const platform::DosError held = TakeLock(new_lock, new_paths[0]); !held.ok()) {
      return give_up(DosProblem(new_paths[0], held));
    }
    std::string kept;
    for (int i = 0; i < 3; ++i) {
      if (platform::KindOfPath(paths[i]) == platform::PathKind::kMissing) continue;
      const int kept_error = platform::KeepAs(paths[i], paths[i] + ".bak");
      if (kept_error != 0) {
        return give_up(ErrnoProblem(paths[i] + ".bak", kept_error));
      }
      kept += (kept.empty() ? "" : ", ") + std::string(kNames[i]) + ".bak";
    }
    for (int i = 0; i < 3; ++i) {
      error = platform::ReplaceFile(new_paths[i], paths[i]);
      if (!error.ok()) {
        return fail(DosProblem(paths[i], error) +
                    "; the mended files are the *.new, the old ones the *.bak beside it");
      }
    }
    Lines found;
    for (const Finding& f : scan.problems) found.Add("mended: " + FindingText(f));
    found.AddUntold(scan.problem_count - scan.problems.size());
    found.WriteTo(output, "problems mended");
    for (const Finding& f : scan.notes) {
      std::string line = "tidied: " + FindingText(f);
      // Nothing links such blocks any more, but their text may still matter to someone.
      if (f.file == FileKind::kMemo) line += "; their text stays in QUENDARO.MEM.bak";
      output->Send(line + "\n");
    }
    changes.WriteTo(output, "days changed");
    output->Send("repaired: " + ScanSummary(proof) + "; key file rebuilt" +
                 (kept.empty() ? "" : "; the old files are kept as " + kept) + "\n");
  }
  return kExitOk;
}

}  // namespace tools
