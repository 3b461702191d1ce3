#include "tools/files/import/import_command.h"

#include "platform/files/dos_errors.h"
#include "tools/files/import/ics_items.h"
#include "tools/files/import/ics_outline.h"
#include "tools/files/import/import_plan.h"
#include "tools/files/import/import_reports.h"
#include "tools/files/import/json_items.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/file_set_save.h"

namespace tools {

namespace {

bool LooksLikeJson(const std::string& path, const Bytes& bytes) {
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ".json") == 0) return true;
  for (std::uint8_t b : bytes) {
    if (b == ' ' || b == '\t' || b == '\r' || b == '\n') continue;
    return b == '[';
  }
  return false;
}

// The size of the file at `path`; false when it cannot be opened (reading
// it then says why).
bool SizeOf(platform::FileServices& files, const std::string& path, std::uint64_t* size) {
  platform::FileHandle handle = platform::kNoFile;
  if (!files.Open(path, platform::Access::kReadOnly, platform::Sharing::kCompatibility, &handle)
           .ok()) {
    return false;
  }
  const bool known = files.Size(handle, size).ok();
  files.Close(handle);
  return known;
}

}  // namespace

int RunImport(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
              const std::string& path, bool dry_run, Output* output, Clash clash) {
  auto fail = [&](const std::string& why) {
    output->err += "quendaro-files: " + why + "\n";
    return kExitError;
  };
  const std::string input_path = files.FullPath(path);
  // The set's own UIDs name the lines they update; nothing is made for that.
  const SetIdentity identity = ReadSetIdentity(files, directory, /*may_create=*/false);
  ImportInput items;
  {
    // A file over the limit is refused before it is read.
    if (std::uint64_t size = 0; SizeOf(files, input_path, &size) && size > kIcsMaxFileSize) {
      return fail(path + " is larger than " + std::to_string(kIcsMaxFileSize >> 20) +
                  " MiB; nothing changed");
    }
    // The file's bytes are let go once its items are read.
    FileImage input;
    platform::DosError error = ReadWholeFile(files, input_path, &input);
    if (!error.ok()) return fail(DosProblem("cannot read", input_path, error));
    if (!input.present) return fail("no such file: " + input_path);
    if (input.bytes.size() > kIcsMaxFileSize) {
      return fail(path + " is larger than " + std::to_string(kIcsMaxFileSize >> 20) +
                  " MiB; nothing changed");
    }
    if (!identity.problem.empty()) {
      output->err += "quendaro-files: note: " + identity.problem +
                     "; events exported from this set are taken as events of another calendar\n";
    }
    const std::string_view text(reinterpret_cast<const char*>(input.bytes.data()),
                                input.bytes.size());
    items = LooksLikeJson(path, input.bytes)
                ? ReadJsonItems(text)
                : ReadIcsItems(text, identity.problem.empty() ? identity.digits : "");
  }
  if (!items.errors.empty()) {
    for (const ImportError& e : items.errors) {
      output->err += path + ":" + std::to_string(e.line) + ": error: " + e.what + "\n";
    }
    return fail(path + " is not imported; nothing changed");
  }

  // The days as they are now, from a file set that must be sound, read
  // under the writer lock (the set made when there is none): the days saved
  // are planned from the days they replace. Only those the input touches
  // are read.
  DaySaver saver(files, clock, directory);
  SoundSet set(files);
  std::string why;
  if (const int status = LockThenRead(saver, set, directory, !dry_run, /*create=*/true, &why);
      status != kExitOk) {
    output->err += "quendaro-files: " + why + "\n";
    return status;
  }
  const ImportPlan plan = PlanImport(
      items.items, [&set](std::int32_t date) { return set.DayAt(date); }, clash);
  if (set.read_failed(&why)) return fail(why);

  if (!dry_run && !plan.days.empty()) {
    if (!saver.Save(plan.days, &why)) return fail(why);
  }

  int added = 0;
  for (const PlannedDay& planned : plan.days) {
    added += !planned.exists;
    std::string line = (dry_run ? "would " : "") +
                       std::string(planned.exists ? "rewrite " : "add ") +
                       IsoDate(planned.day.date) + ":";
    for (std::size_t i = 0; i < planned.changes.size(); ++i) {
      line += (i == 0 ? " " : ", ") + planned.changes[i];
    }
    output->out += line + "\n";
  }
  std::vector<ImportReport> reports = items.reports;
  reports.insert(reports.end(), plan.reports.begin(), plan.reports.end());
  reports = FoldReports(reports);
  for (const ImportReport& r : reports) {
    // A clash settled as asked shows in the day's changes and the count.
    if (r.kind == Outcome::kKept || r.kind == Outcome::kOverwritten) continue;
    output->err += path + ":" + std::to_string(r.line) + ": " + r.what + "\n";
  }
  const int rewritten = static_cast<int>(plan.days.size()) - added;
  output->out += std::string(dry_run ? "dry run: " : "") + std::to_string(added) +
                 (dry_run ? " days would be added, " : " days added, ") +
                 std::to_string(rewritten) + " rewritten; " + OutcomeCounts(reports) +
                 (dry_run ? "; nothing written" : "") + "\n";
  return AnyProblem(reports) ? kExitProblems : kExitOk;
}

}  // namespace tools
