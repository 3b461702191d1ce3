// quendaro-files sync VDIR: the file set and a vdir made alike, both ways.
//
// Order of the work, so that a sync cut short at any point leaves both
// sides sound and the next run finishes it (sync_intent.h tells it in
// full): under the writer lock, what an earlier run cut short left is
// finished first (its intent resolved into the state, the temporary files
// of the state, the intent and the vdir removed); then the vdir is listed
// and told of the state's items (a pass over the state, which checks it),
// the files not as the state has them read, the run planned a chunk of
// days at a time with its intent written as it goes (forced to disk and
// renamed into place once whole), the changed days saved (one batch under
// the journal, committed once), the vdir's files written (each to a
// temporary name, forced to disk, renamed) and removed, the vdir's
// directory forced to disk, the state file replaced, and the intent
// removed last. Nothing of every item is held: the state is read as a
// stream, and what the run makes (the new state, the days to save, the
// lines it tells) is kept in scratch files until it is used.

#include "tools/files/sync/sync_command.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/files/directory_files.h"
#include "platform/files/dos_errors.h"
#include "platform/files/error_text.h"
#include "platform/files/file_replace.h"
#include "platform/files/output_file.h"
#include "platform/files/path_kind.h"
#include "shell/values.h"
#include "storage/journal_recovery.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/file_set_save.h"
#include "tools/files/sync/sync_intent.h"
#include "tools/files/sync/sync_steps.h"
#include "tools/files/sync/sync_plan.h"
#include "tools/files/sync/sync_state_file.h"
#include "tools/files/sync/sync_state_io.h"
#include "tools/files/sync/vdir.h"

namespace tools {

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Held open deny-write for the length of a run, so that two syncs of one
// set never run at once (the writer lock does not tell them apart beside
// a running calendar).
constexpr char kSyncLockName[] = "QUENDARO.SYL";

class SyncLock {
 public:
  explicit SyncLock(platform::FileServices& files) : files_(files), held_file_(files) {}

  bool Take(const std::string& path, std::string* why) {
    if (!files_.Exists(path)) {
      platform::FileHandle made = platform::kNoFile;
      if (files_.Create(path, &made).ok()) (void)files_.Close(made);
    }
    const platform::DosError error =
        held_file_.Open(path, platform::Access::kReadWrite, platform::Sharing::kDenyWrite);
    if (error == platform::SharingViolation()) {
      const platform::WriteHolder holder = files_.WriterOf(path);
      *why = (holder.pid != 0 ? storage::HolderName(holder) : std::string("another sync")) +
             " is syncing this file set; nothing changed; run again when it has finished";
      held_ = true;
      return false;
    }
    if (!error.ok()) {
      *why = "cannot open " + path + " to lock out other syncs; nothing changed";
      return false;
    }
    return true;
  }
  // After Take failed: whether another sync holds the lock.
  bool held() const { return held_; }

 private:
  platform::FileServices& files_;
  platform::HeldFile held_file_;
  bool held_ = false;
};

}  // namespace

int RunSync(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
            const std::string& vdir, Prefer prefer, bool dry_run, Output* output, int horizon) {
  return RunSync(files, directory, clock, vdir, prefer, dry_run, output, [](const char*) {},
                 horizon);
}

int RunSync(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
            const std::string& vdir_name, Prefer prefer, bool dry_run, Output* output,
            const std::function<void(const char* step)>& step, int horizon) {
  auto fail = [&](const std::string& why) {
    output->err += "quendaro-files: " + why + "\n";
    return kExitError;
  };
  Vdir vdir(WithoutTrailingSlashes(files.FullPath(vdir_name)));
  const std::string state_path = PathIn(files, directory, kSyncStateName);
  for (const std::string& place : {platform::DirectoryOf(state_path), vdir.path()}) {
    if (const int error = platform::CheckDirectory(place); error != 0) {
      return fail("cannot use the directory " + place + ": " + platform::ErrnoText(error) +
                  "; nothing changed");
    }
  }
  const SetIdentity identity = ReadSetIdentity(files, directory, !dry_run);
  if (!identity.problem.empty()) return fail(identity.problem + "; nothing changed");

  DaySaver writer(files, clock, directory);
  std::string why;
  SyncLock lock(files);
  if (!dry_run && !lock.Take(PathIn(files, directory, kSyncLockName), &why)) {
    output->err += "quendaro-files: " + why + "\n";
    return lock.held() ? kExitHeld : kExitError;
  }
  // The writer lock is taken before the set is read (the set made when
  // there is none), so that the days saved are planned from the days they
  // replace and no save of another program falls between. Beside a running
  // calendar the set is read as any reader reads it, and only the vdir and
  // the state are written.
  bool beside_calendar = false;
  SoundSet set(files);
  if (const int status =
          LockThenRead(writer, set, directory, !dry_run, /*create=*/true, &why);
      status == kExitHeld) {
    beside_calendar = true;
    why.clear();
    if (!set.Open(directory, &why)) return fail(why);
  } else if (status != kExitOk) {
    return fail(why);
  }

  SyncInput input;
  SyncStateStream stream;
  if (!stream.Open(state_path, vdir.path(), &why)) return fail(why);
  if (!dry_run) {
    platform::RemoveLeftovers(platform::DirectoryOf(state_path));
    platform::RemoveOutputLeftovers(platform::DirectoryOf(state_path), kSyncStateName);
    platform::RemoveOutputLeftovers(platform::DirectoryOf(state_path), kSyncIntentName);
  }
  const std::string intent_path = PathIn(files, directory, kSyncIntentName);
  if (!Recover(intent_path, state_path, vdir, set, dry_run, identity.digits, &stream, step,
               &why)) {
    return fail(why);
  }
  why.clear();
  // Series are shown from half the horizon back to the horizon ahead of
  // today (a year and two years).
  const std::int32_t today = static_cast<std::int32_t>(quendaro::DAYNUM_TODAY(clock));
  input.window = {std::max(today - horizon / 2, quendaro::kFirstDaynum),
                  std::min(today + horizon, quendaro::kLastDaynum)};
  vdir.set_window(input.window);
  vdir.List(static_cast<std::size_t>(stream.count()), &why);
  if (!why.empty()) return fail(why + "; nothing changed");
  if (!dry_run) vdir.RemoveLeftovers();
  // The listing told of every item the last sync left: a file is read
  // unless it is as the state has it (a series' file also when the days
  // its series is shown over moved). This pass reads the state whole and
  // checks it, before anything is done.
  const bool window_moved = stream.head().window_first != input.window.first ||
                            stream.head().window_last != input.window.last;
  if (!stream.ForEach(
          [&](SyncEntry& e) {
            vdir.Claim(e, window_moved && (e.kept_there || e.uid.find('\t') != std::string::npos));
            if (e.date == 0 || e.uid != OwnUidAt(identity.digits, e.date, e.slot)) {
              input.elsewhere.insert(e.uid);
            }
            return true;
          },
          &why)) {
    return fail(why);
  }
  vdir.EndClaims();
  // Whether the state changes is told by its fingerprint.
  const StateFingerprint base = stream.fingerprint();
  // Each file read is kept in a scratch file, and in memory only what
  // places its items (remote_reads.h).
  input.reads.set_by_occurrence(input.window.first != 0);
  input.reads.Reserve(vdir.Unmatched());
  const int read = vdir.ReadChanged([&input](const RemoteFile& f) { input.reads.Add(f); }, &why);
  if (!why.empty()) return fail(why + "; nothing changed");
  if (input.reads.error() != 0) {
    return fail("cannot keep the vdir's files read in a scratch file: " +
                platform::ErrnoText(input.reads.error()) + "; nothing changed");
  }
  input.identity = identity.digits;
  input.state = &stream;
  input.vdir = &vdir;
  input.hold_days = beside_calendar;
  input.prefer = prefer;
  input.now = std::time(nullptr);
  input.fresh_name = [&vdir](const std::string& uid) { return vdir.Name(uid); };
  SyncPlan plan;
  // The intent is written as the plan is made, a record at a time, under a
  // temporary name that it takes only once it is whole (and not at all
  // when the run changes nothing).
  platform::OutputFile intent_out;
  int intent_error = 0;
  std::string piece;
  if (!dry_run) {
    intent_error = OwnFileKind(intent_path);
    if (intent_error == 0) intent_error = intent_out.Open(intent_path);
    piece = IntentHeadingOfChunks(base);
  }
  std::size_t records = 0;
  const auto send_piece = [&]() {
    if (piece.size() >= (1 << 16)) {
      if (intent_error == 0) intent_error = intent_out.Write(piece);
      piece.clear();
    }
  };
  if (!dry_run) {
    input.intent_chunk = [&](std::int32_t first, std::int32_t last) {
      piece += IntentChunk(first, last);
      send_piece();
    };
    input.intent = [&](const SyncEntry* after, const SyncEntry* before, bool there) {
      ++records;
      piece += IntentChange(after, before, there);
      send_piece();
    };
  }
  PlanSync(input, set, &plan);
  if (!plan.error.empty()) return fail(plan.error);
  // What placed the files read and the listing are not asked of again.
  input.reads.Release();
  vdir.ForgetListing();
  const bool changes = plan.days.count() != 0 || plan.writes != 0 || !plan.deletes.empty();
  const std::size_t written = plan.writes;
  const std::string would = dry_run ? "would " : "";
  const auto say = [&](const std::string& line) { output->Send(would + line + "\n"); };
  plan.state.identity = identity.digits;
  // The state after the run, as the spool of the plan or (once the files
  // are written) of the writing holds it.
  StateSpool done;
  done.set_identity(identity.digits);
  StateSpool* final_state = &plan.spool;

  if (!dry_run && changes) {
    if (intent_error == 0) intent_error = intent_out.Write(piece + IntentEnd(records));
    if (intent_error == 0) intent_error = intent_out.Finish();
    if (intent_error != 0) {
      return fail("cannot write " + intent_path + ": " + platform::ErrnoText(intent_error) +
                  "; nothing changed");
    }
    step("intent");
    // The days a day at a time from their spool, all saved as one batch.
    if (!writer.SaveEach([&plan](PlannedDay* day, std::string* failed) {
          return plan.days.Next(day, failed);
        }, &why)) {
      return fail(why + "; the next sync finishes the work");
    }
    if (plan.days.count() != 0) step("days");
    // The decisions go out as soon as the work they tell of is done.
    plan.decisions.ForEach(say);
    if (!WriteSyncFiles(plan, vdir, input.now, &done, say, step, &why)) {
      return fail(why + "; the next sync finishes the work");
    }
    final_state = &done;
    for (const std::string& name : plan.deletes) {
      if (!vdir.Remove(name, &why)) return fail(why + "; the next sync finishes the work");
      step("remove");
    }
    if (plan.writes != 0 || !plan.deletes.empty()) {
      if (!vdir.Flush(&why)) return fail(why);
      step("flush");
    }
    plan.last_decisions.ForEach(say);
  } else {
    plan.decisions.ForEach(say);
    SaySyncFiles(plan, say);
    plan.last_decisions.ForEach(say);
  }
  if (!dry_run) {
    // The state as it was, entries and head: it is not written again.
    const SyncState& was = stream.head();
    const bool as_it_was = !changes && plan.entries_as_they_were && was.vdir == plan.state.vdir &&
                           was.identity == plan.state.identity &&
                           was.window_first == plan.state.window_first &&
                           was.window_last == plan.state.window_last && base != StateFingerprint();
    StateFingerprint now = base;
    if (!as_it_was) {
      WriteSyncStateInOrder(plan.state, final_state->count(), final_state->Entries(),
                            [](std::string_view) { return true; }, &now);
    }
    if (final_state->error() != 0) {
      return fail("cannot read the new state back from its scratch file: " +
                  platform::ErrnoText(final_state->error()) + "; the next sync finishes the work");
    }
    if (now != base) {
      const int error = StoreSyncStateInOrder(state_path, plan.state, final_state->count(),
                                              final_state->Entries());
      if (error != 0) {
        return fail("cannot write " + state_path + ": " + platform::ErrnoText(error) +
                    "; the next sync finishes the work");
      }
      step("state");
    }
    if (changes) {
      if (const int error = platform::RemoveFromDirectory(platform::DirectoryOf(intent_path),
                                                          kSyncIntentName);
          error != 0) {
        return fail("cannot remove " + intent_path + ": " + platform::ErrnoText(error) +
                    "; the next sync finishes the work");
      }
    }
    step("done");
  }

  for (const std::string& line : plan.reports) output->err += line + "\n";
  if (beside_calendar) {
    output->Send("the calendar has the file set open: what changed here is sent; " +
                 std::to_string(plan.waiting) +
                 " changes from the vdir wait for the first sync after it is closed\n");
  }
  if (identity.from_path && dry_run) {
    output->err += std::string(kSetIdentityName) +
                   " does not exist yet; the names of new events shown are provisional\n";
  } else if (identity.from_path) {
    output->err += "the set's directory cannot take " + std::string(kSetIdentityName) +
                   "; its UIDs are made from the directory's path\n";
  }
  const std::string to_be = dry_run ? " would be " : " ";
  output->Send(std::string(dry_run ? "dry run: " : "") + "sync with " + vdir.path() + ": " +
               std::to_string(plan.days.count()) + " days" + to_be + "saved, " +
               std::to_string(written) + " files" + to_be + "written, " +
               std::to_string(plan.deletes.size()) + to_be + "removed, " +
               std::to_string(read) + " read, " + std::to_string(plan.conflicts) +
               " conflicts" + (dry_run ? "; nothing written" : "") + "\n");
  return plan.reports.empty() ? kExitOk : kExitProblems;
}

}  // namespace tools
