#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/files/output_file.h"
#include "platform/files/path_kind.h"
#include "shell/values.h"
#include "tools/files/commands.h"
#include "tools/files/export_formats.h"
#include "tools/files/export_pipeline.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/file_set_scan.h"
#include "tools/files/set/reading_witness.h"

namespace tools {

namespace {

// Text gathered before it is sent on.
constexpr std::size_t kChunk = std::size_t{64} << 10;
// Lines about days left out or kept with damage, before the rest is counted.
constexpr std::size_t kMostChangeLines = 1000;
// The most days handed to a thread that makes their text at a time (fewer
// when they are full, ExportPipeline), and the most such threads (the scan
// and the writing have one each besides).
constexpr std::size_t kBatchDays = 1024;
constexpr unsigned kMostWorkers = 4;

// The threads that make the text beside the scan, 0 for none.
unsigned Workers(const ExportRequest& request) {
  if (request.threads == 1 || !ExportPipeline::Fits(request.format)) return 0;
  if (request.threads > 1) return request.threads - 1;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores < 3 ? 0 : std::min(kMostWorkers, cores - 2);
}

// The per-day forms carry no UIDs; every per-event form does.
bool NeedsUids(Format format) {
  return format == Format::kIcs || format == Format::kCsv || format == Format::kJson;
}

}  // namespace

namespace {

// Readings of a set that other programs keep saving into, before the export
// gives up, and the pause between them.
constexpr int kAttempts = 10;
constexpr auto kPause = std::chrono::milliseconds(20);

// One export, begun when no save was under way (`witness`). A save that came
// between makes `again` true, when `may_retry` and nothing has gone out yet
// (a file is not put in place before the end); else it is told.
int ExportOnce(platform::FileServices& files, const std::string& directory,
               const ExportRequest& request, ReadingWitness& witness, bool may_retry,
               Output* output, bool* again) {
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
  platform::OutputFile file;
  // "-" is standard output, as for other programs.
  const bool to_results = request.path.empty() || request.path == "-";
  const std::string path = to_results ? "" : files.FullPath(request.path);
  bool set_file = false;
  for (const char* name : {kDataName, kMemoName, kKeyName, kSetIdentityName}) {
    set_file = set_file || path == PathIn(files, directory, name);
  }
  // A file written under a temporary name is unseen until it is complete:
  // the days go into it as the scan reads them, in one pass over the set,
  // and should the slots turn out not to hold them in date order (or not
  // the copies a sound set keeps), it is begun again from the scan's
  // findings. Standard output, a FIFO or a device cannot take back what they
  // were given: for them the whole set is scanned before a day is written.
  bool merged = false;
  if (!path.empty() && !set_file) {
    const platform::PathKind kind = platform::KindOfPath(path);
    merged = (kind == platform::PathKind::kRegular || kind == platform::PathKind::kMissing) &&
             file.Open(path) == 0 && file.Replaces();
  }
  int write_error = 0;
  bool sent_out = false;  // standard output has had some of it
  std::string chunk;
  auto send = [&](bool all) {
    if (write_error != 0 || (!all && chunk.size() < kChunk)) return write_error == 0;
    if (path.empty()) {
      sent_out = sent_out || !chunk.empty();
      if (!output->Send(chunk)) write_error = output->stream_error;
    } else {
      write_error = file.Write(chunk);
    }
    chunk.clear();
    return write_error == 0;
  };

  const std::int32_t first = std::max<std::int32_t>(
      request.from != 0 ? request.from : quendaro::kFirstDaynum, quendaro::kFirstDaynum);
  const std::int32_t last = std::min<std::int32_t>(
      request.to != 0 ? request.to : quendaro::kLastDaynum, quendaro::kLastDaynum);
  ExportWriter writer(request.format, identity);
  // The lines about the days written, in date order, kept up to the bound.
  std::vector<std::string> day_changes;
  std::size_t more_day_changes = 0;
  const ChangeListener day_change = [&](const std::string& line) {
    if (day_changes.size() < kMostChangeLines) {
      day_changes.push_back(line);
    } else {
      ++more_day_changes;
    }
  };
  std::size_t exported = 0;
  // A day without lines and remark shows nothing in any calendar: it is not written.
  const auto write_day = [&](const Day& day) {
    if (CountMorning(day) + CountAfternoon(day) == 0 && IsBlank(day.remark)) return true;
    writer.Add(chunk, day);
    ++exported;
    return send(false);
  };

  Scan scan;
  if (merged) {
    writer.Head(chunk);
    // The days' text is made on threads and written on one more, in the
    // order of the days, while the scan reads on.
    std::unique_ptr<ExportPipeline> pipeline;
    if (const unsigned workers = Workers(request); workers > 0 && send(true)) {
      pipeline = std::make_unique<ExportPipeline>(
          request.format, identity, workers,
          request.batch_days != 0 ? request.batch_days : kBatchDays,
          [&file](std::string_view bytes) { return file.Write(bytes); });
    }
    constexpr std::size_t kDays = quendaro::kLastDaynum - quendaro::kFirstDaynum + 1;
    std::vector<std::uint32_t> written(kDays, 0);  // day -> the slot written for it
    std::int32_t latest = 0;
    bool in_order = true;
    const RecordListener records = [&](const RecordRead& record) {
      const Day& day = *record.day;
      if (!in_order || day.date < quendaro::kFirstDaynum || day.date > quendaro::kLastDaynum) {
        return;
      }
      if (day.date <= latest) {
        in_order = false;
        return;
      }
      latest = day.date;
      written[day.date - quendaro::kFirstDaynum] = record.slot;
      if (day.date < first || day.date > last) return;
      SoundDayChanges(record, day_change);
      if (record.am + record.pm == 0 && IsBlank(day.remark)) return;
      ++exported;
      if (pipeline) {
        pipeline->Add(day);
        return;
      }
      writer.Add(chunk, day);
      send(false);
    };
    scan = ScanFileSet(sources, nullptr, records);
    if (pipeline) {
      if (!scan.read_error.ok() || !in_order || scan.kept != written) {
        pipeline->Drop();
      } else {
        write_error = pipeline->Finish();
      }
    }
    if (!scan.read_error.ok()) {
      return fail(
          DosProblem(PathIn(files, directory, FileName(scan.read_failed)), scan.read_error));
    }
    if (!in_order || scan.kept != written) {
      const int restarted = file.Restart();
      if (restarted != 0) return fail(ErrnoProblem(path, restarted));
      chunk.clear();
      writer = ExportWriter(request.format, identity);
      day_changes.clear();
      more_day_changes = 0;
      exported = 0;
      merged = false;
    }
  } else {
    scan = ScanFileSet(sources);
    if (!scan.read_error.ok()) {
      return fail(
          DosProblem(PathIn(files, directory, FileName(scan.read_failed)), scan.read_error));
    }
    if (set_file) return fail(path + " is a file of the set itself; export writes elsewhere");
    if (!path.empty()) {
      const int opened = file.Open(path);
      if (opened != 0) return fail(ErrnoProblem(path, opened));
    }
  }
  if (!merged) {
    writer.Head(chunk);
    const platform::DosError read_error = ForEachSoundDay(scan, first, last, write_day, day_change);
    if (!read_error.ok()) return fail(DosProblem(PathIn(files, directory, kDataName), read_error));
  }
  writer.Tail(chunk);
  // The reading is known whole, or is begun again, before its end goes out
  // (and before a file takes its name).
  if (write_error == 0 && witness.SaveCameBetween()) {
    if (may_retry && (!path.empty() || !sent_out)) {
      *again = true;
      return kExitHeld;
    }
    // A file is left as it was; standard output has had some of the days.
    output->err += "quendaro-files: another program saved into the set while it was "
                   "exported; what was read may hold half of that save" +
                   std::string(path.empty() ? "" : ", and " + path + " is left as it was") +
                   ": run again\n";
    return kExitHeld;
  }
  send(true);
  if (write_error == 0 && !path.empty()) write_error = file.Finish();
  // A failed standard output is told by the program's main, once.
  if (write_error != 0) return path.empty() ? kExitError : fail(ErrnoProblem(path, write_error));
  if (scan.problem_count == 0) return kExitOk;
  // The records left out come first, then the days in date order.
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
  for (const std::string& line : day_changes) change(line);
  more_changes += more_day_changes;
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

}  // namespace

int RunExport(platform::FileServices& files, const std::string& directory,
              const ExportRequest& request, Output* output) {
  // Each reading begins when no save is under way; one that comes between
  // makes it begin again, as long as nothing has gone out.
  ReadingWitness witness(files, directory);
  const std::size_t told = output->err.size();
  for (int attempt = 1;; ++attempt) {
    if (std::string busy; !witness.Begin(&busy)) {
      output->err += "quendaro-files: " + busy + "\n";
      return kExitHeld;
    }
    bool again = false;
    const int status =
        ExportOnce(files, directory, request, witness, attempt < kAttempts, output, &again);
    if (!again) return status;
    output->err.resize(told);
    std::this_thread::sleep_for(kPause);
  }
}

}  // namespace tools
