#include "platform/dos_errors.h"
#include "platform/file_replace.h"
#include "tools/files/commands.h"
#include "tools/files/file_set_mend.h"
#include "tools/files/file_set_scan.h"

namespace tools {

namespace {

// The calendar's writer lock: the data file open for writing, other writers
// denied. Held while the set is read, rebuilt and replaced.
class WriterLock {
 public:
  explicit WriterLock(platform::FileServices& files) : files_(files) {}
  ~WriterLock() {
    if (handle_ != platform::kNoFile) (void)files_.Close(handle_);
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  platform::DosError Take(const std::string& path) {
    return files_.Open(path, platform::Access::kReadWrite, platform::Sharing::kDenyWrite, &handle_);
  }

 private:
  platform::FileServices& files_;
  platform::FileHandle handle_ = platform::kNoFile;
};

struct Part {
  const char* name;
  FileImage FileSetImage::*image;
};
constexpr Part kParts[] = {{kDataName, &FileSetImage::data},
                           {kMemoName, &FileSetImage::memo},
                           {kKeyName, &FileSetImage::key}};

}  // namespace

int RunRepair(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
              Output* output) {
  auto fail = [&](const std::string& why) {
    output->err += "quendaro-files: " + why + "\n";
    return kExitError;
  };
  const std::string data_path = PathIn(files, directory, kDataName);
  WriterLock lock(files);
  platform::DosError error = lock.Take(data_path);
  if (error.code == platform::dos::kFileNotFound) {
    return fail("no " + std::string(kDataName) + " in " + PathIn(files, directory, "") +
                "; there is nothing to repair from");
  }
  if (error == platform::SharingViolation()) {
    return fail(
        "another program (the calendar?) has the file set open for writing; "
        "leave it and try again");
  }
  if (!error.ok()) return fail(DosProblem("cannot open", data_path, error) + " for writing");

  FileSetImage old_set;
  std::string failed;
  error = ReadFileSet(files, directory, &old_set, &failed);
  if (!error.ok()) return fail(DosProblem("cannot read", failed, error));
  const Scan scan = ScanFileSet(old_set);
  if (scan.problems.empty() && scan.notes.empty()) {
    output->out += "the file set is sound; nothing changed (" + ScanSummary(scan) + ")\n";
    return kExitOk;
  }

  const Mended mended = MendFileSet(scan, clock);
  const FileSetImage& new_set = mended.image;
  const Scan& proof = mended.proof;
  if (!proof.problems.empty() || !proof.notes.empty()) {
    const Finding& first = proof.problems.empty() ? proof.notes.front() : proof.problems.front();
    return fail("the mended set did not pass the check (" + FindingText(first) +
                "); nothing changed");
  }

  // The new files go beside the old ones, the old ones are copied to *.bak,
  // and only then does each new file take its name in one step.
  for (const Part& part : kParts) {
    const std::string path = PathIn(files, directory, std::string(part.name) + ".new");
    error = WriteWholeFile(files, path, (new_set.*part.image).bytes);
    if (!error.ok()) return fail(DosProblem("cannot write", path, error) + "; nothing changed");
  }
  std::string kept;
  for (const Part& part : kParts) {
    const FileImage& old_file = old_set.*part.image;
    if (!old_file.present) continue;
    const std::string path = PathIn(files, directory, std::string(part.name) + ".bak");
    error = WriteWholeFile(files, path, old_file.bytes);
    if (!error.ok()) return fail(DosProblem("cannot write", path, error) + "; nothing changed");
    kept += (kept.empty() ? "" : ", ") + std::string(part.name) + ".bak";
  }
  for (const Part& part : kParts) {
    const std::string to = PathIn(files, directory, part.name);
    error = platform::ReplaceFile(to + ".new", to);
    if (!error.ok()) {
      return fail(DosProblem("cannot put the mended file in place of", to, error) +
                  "; the mended files are the *.new, the old ones the *.bak beside it");
    }
  }

  for (const Finding& f : scan.problems) output->out += "mended: " + FindingText(f) + "\n";
  for (const Finding& f : scan.notes) {
    output->out += "tidied: " + FindingText(f);
    // Nothing links such blocks any more, but their text may still matter to someone.
    if (f.file == FileKind::kMemo) output->out += "; their text stays in QUENDARO.MEM.bak";
    output->out += "\n";
  }
  for (const std::string& change : mended.changes) output->out += "changed: " + change + "\n";
  output->out += "repaired: " + ScanSummary(proof) + "; key file rebuilt";
  if (!kept.empty()) output->out += "; the old files are kept as " + kept;
  output->out += "\n";
  return kExitOk;
}

}  // namespace tools
