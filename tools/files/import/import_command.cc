#include "tools/files/import/import_command.h"

#include <cstring>

#include "platform/files/dos_errors.h"
#include "platform/files/scratch_file.h"
#include "tools/files/import/ics_items.h"
#include "tools/files/import/ics_outline.h"
#include "tools/files/import/import_plan.h"
#include "tools/files/import/import_reports.h"
#include "tools/files/import/json_items.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/file_set_save.h"

namespace tools {

namespace {

// A JSON export (it names itself so, or its first character is a '['),
// else iCalendar.
bool LooksLikeJson(const std::string& path, IcsSource& source) {
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ".json") == 0) return true;
  char buffer[4096];
  std::size_t got = 0;
  for (std::uint64_t at = 0; source.Read(at, buffer, sizeof buffer, &got) && got > 0; at += got) {
    for (std::size_t i = 0; i < got; ++i) {
      const char b = buffer[i];
      if (b == ' ' || b == '\t' || b == '\r' || b == '\n') continue;
      return b == '[';
    }
  }
  return false;
}

// A JSON export is read whole, up to this size.
constexpr std::uint64_t kJsonMaxFileSize = std::uint64_t{32} << 20;

// The items of a JSON export, put into the plan in their order.
ImportInput ReadJsonInto(platform::FileServices& files, platform::FileHandle handle,
                         const std::string& path, const std::string& input_path,
                         PlanStream* plan, std::string* why) {
  ImportInput items;
  std::uint64_t size = 0;
  platform::DosError error = files.Size(handle, &size);
  if (error.ok() && size > kJsonMaxFileSize) {
    *why = path + " is larger than " + std::to_string(kJsonMaxFileSize >> 20) +
           " MiB; nothing changed";
    return items;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  if (error.ok()) {
    const platform::IoResult read = files.ReadAt(handle, 0, text.data(), text.size());
    error = read.error;
    text.resize(read.bytes);
  }
  if (!error.ok()) {
    *why = DosProblem("cannot read", input_path, error);
    return items;
  }
  items = ReadJsonItems(text);
  for (const ImportItem& item : items.items) {
    if (!plan->Add(item, why)) break;
  }
  items.items.clear();
  return items;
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
  platform::HeldFile input(files);
  const platform::DosError opened =
      input.Open(input_path, platform::Access::kReadOnly, platform::Sharing::kCompatibility);
  if (opened.code == platform::dos::kFileNotFound) return fail("no such file: " + input_path);
  if (!opened.ok()) return fail(DosProblem("cannot read", input_path, opened));
  const platform::FileHandle handle = input.handle();
  if (!identity.problem.empty()) {
    output->err += "quendaro-files: note: " + identity.problem +
                   "; events exported from this set are taken as events of another calendar\n";
  }
  // The days as they are now, from a file set that must be sound; only
  // those the input touches are read, each once, as the plan comes to it.
  DaySaver saver(files, clock, directory);
  SoundSet set(files);
  PlanStream plan([&set](std::int32_t date) { return set.DayAt(date); }, clash);
  // The input is read a piece at a time, its items going into the plan as
  // they come.
  IcsFileSource source(files, handle);
  std::string kept_why;  // why the plan could not keep the items
  ImportInput items;
  if (LooksLikeJson(path, source)) {
    items = ReadJsonInto(files, handle, path, input_path, &plan, &kept_why);
  } else {
    items = ReadIcsStream(source, identity.problem.empty() ? identity.digits : "", 0,
                          [&](ImportItem&& item) {
                            if (kept_why.empty()) plan.Add(item, &kept_why);
                          },
                          [&] {
                            plan.Restart();
                            kept_why.clear();
                          });
  }
  if (!source.error().ok()) return fail(DosProblem("cannot read", input_path, source.error()));
  if (!items.errors.empty()) {
    for (const ImportError& e : items.errors) {
      output->err += path + ":" + std::to_string(e.line) + ": error: " + e.what + "\n";
    }
    return fail(path + " is not imported; nothing changed");
  }
  if (!kept_why.empty()) return fail(kept_why);
  // The days as they are now, read under the writer lock (the set made
  // when there is none): the days saved are planned from the days they
  // replace.
  std::string why;
  if (const int status = LockThenRead(saver, set, directory, !dry_run, /*create=*/true, &why);
      status != kExitOk) {
    output->err += "quendaro-files: " + why + "\n";
    return status;
  }

  // Each day's line says what changed; when the days are saved it is told
  // once they all are, kept meanwhile in a scratch file.
  int added = 0, days = 0;
  platform::ScratchFile told;
  std::string told_tail;  // the last lines, not yet in `told`
  auto tell = [&](const PlannedDay& planned) {
    ++days;
    added += !planned.exists;
    std::string line = (dry_run ? "would " : "") +
                       std::string(planned.exists ? "rewrite " : "add ") +
                       IsoDate(planned.day.date) + ":";
    for (std::size_t i = 0; i < planned.changes.size(); ++i) {
      line += (i == 0 ? " " : ", ") + planned.changes[i];
    }
    line += "\n";
    if (dry_run) return output->Send(line), 0;
    told_tail += line;
    if (told_tail.size() < (std::size_t{64} << 10)) return 0;
    int error = told.Open();
    if (error == 0) error = told.Append(told_tail);
    told_tail.clear();
    return error;
  };
  auto next = [&](PlannedDay* day, std::string* failed) {
    if (!plan.Next(day, failed)) {
      if (failed->empty()) set.read_failed(failed);
      return false;
    }
    if (set.read_failed(failed)) return false;
    if (const int error = tell(*day); error != 0) {
      *failed = std::string("cannot use a temporary file for the import's days: ") +
                std::strerror(error) + "; nothing changed";
      return false;
    }
    return true;
  };
  if (dry_run) {
    PlannedDay day;
    while (next(&day, &why)) {
    }
    if (!why.empty()) return fail(why);
  } else {
    if (!saver.SaveEach(next, &why)) return fail(why);
    char buffer[1 << 16];
    for (std::uint64_t at = 0; at < told.size();) {
      const long got = told.ReadAt(at, buffer, sizeof buffer);
      if (got <= 0) {
        // The days are saved; only their account is lost.
        output->err += "quendaro-files: the list of the days imported cannot be read back\n";
        told_tail.clear();
        break;
      }
      output->Send(std::string_view(buffer, static_cast<std::size_t>(got)));
      at += static_cast<std::uint64_t>(got);
    }
    output->Send(told_tail);
  }

  std::vector<ImportReport> reports = items.reports;
  const std::vector<ImportReport> planned = plan.TakeReports();
  reports.insert(reports.end(), planned.begin(), planned.end());
  reports = FoldReports(reports);
  for (const ImportReport& r : reports) {
    // A clash settled as asked shows in the day's changes and the count.
    if (r.kind == Outcome::kKept || r.kind == Outcome::kOverwritten) continue;
    output->err += path + ":" + std::to_string(r.line) + ": " + r.what + "\n";
  }
  const int rewritten = days - added;
  output->Send(std::string(dry_run ? "dry run: " : "") + std::to_string(added) +
                 (dry_run ? " days would be added, " : " days added, ") +
                 std::to_string(rewritten) + " rewritten; " + OutcomeCounts(reports) +
                 (dry_run ? "; nothing written" : "") + "\n");
  return AnyProblem(reports) ? kExitProblems : kExitOk;
}

}  // namespace tools
