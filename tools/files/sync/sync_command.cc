// quendaro-files sync VDIR: the file set and a vdir made alike, both ways.
//
// Order of the work, so that a sync cut short at any point leaves both
// sides sound and the next run finishes it: the changed days are saved
// first (under the writer lock, one batch under the journal, committed
// once), then the vdir's files are written (each to a temporary name,
// forced to disk, renamed) and removed, the vdir's directory forced to disk, and the state file is
// replaced last. A run after a cut finds the values already alike on both
// sides and only records them.

#include "tools/files/sync/sync_command.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/files/directory_files.h"
#include "platform/files/error_text.h"
#include "platform/files/file_replace.h"
#include "platform/files/output_file.h"
#include "platform/files/path_kind.h"
#include "tools/files/set/event_uid.h"
#include "tools/files/set/file_set_save.h"
#include "tools/files/set/text_digest.h"
#include "tools/files/sync/sync_plan.h"
#include "tools/files/sync/vdir.h"

namespace tools {

namespace {

constexpr std::size_t kStateMaxSize = std::size_t{1} << 31;
// Files written to the vdir at a time, their bytes held until they are
// renamed into place (a few hundred bytes each: about 5 MiB), with one
// flush of the file system for each batch.
constexpr std::size_t kWriteBatch = 16384;

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Size and digest of a state text taken a line at a time, so that the text
// read and the text about to be written are told apart without either
// being held whole beside the other.
struct StateFingerprint {
  std::size_t size = 0;
  std::uint64_t digest = 0;
  void Add(std::string_view line) {
    size += line.size();
    const std::uint64_t pair[2] = {digest, TextDigest(line)};
    digest = TextDigest(std::string_view(reinterpret_cast<const char*>(pair), sizeof pair));
  }
  friend bool operator==(const StateFingerprint&, const StateFingerprint&) = default;
};

StateFingerprint FingerprintOf(std::string_view text) {
  StateFingerprint print;
  while (!text.empty()) {
    const std::size_t end = std::min(text.size(), text.find('\n') + 1);
    print.Add(text.substr(0, end));
    text.remove_prefix(end);
  }
  return print;
}

// Writes the state under a temporary name and renames it into place, forced
// to disk with the directory, a piece at a time. 0 or the errno.
int WriteState(const std::string& path, const SyncState& state) {
  constexpr std::size_t kPiece = 1 << 16;
  // The state is a file of the set's own: a link or anything but a regular
  // file in its place is never written through (the writer below would).
  int error = 0;
  switch (platform::KindOfPath(path, &error)) {
    case platform::PathKind::kRegular:
    case platform::PathKind::kMissing:
      break;
    case platform::PathKind::kSymbolicLink:
      return ELOOP;
    case platform::PathKind::kUnknown:
      return error;
    default:
      return EINVAL;
  }
  platform::OutputFile out;
  error = out.Open(path);
  if (error != 0) return error;
  std::string piece;
  const bool whole = FormatSyncStateLines(state, [&](std::string_view line) {
    piece += line;
    if (piece.size() >= kPiece) {
      error = out.Write(piece);
      piece.clear();
    }
    return error == 0;
  });
  if (!whole) return error;
  if (error = out.Write(piece); error != 0) return error;
  return out.Finish();
}

bool ReadState(const std::string& path, const std::string& vdir, SyncState* state,
               std::string* text, std::string* why) {
  const int error = platform::ReadSmallFile(path, kStateMaxSize, text);
  if (error == ENOENT) {
    *state = {};
    state->vdir = vdir;
    text->clear();
    return true;
  }
  if (error != 0) {
    *why = "cannot read " + path + ": " + platform::ErrnoText(error) + "; nothing changed";
    return false;
  }
  std::string problem;
  if (!ParseSyncState(*text, state, &problem)) {
    *why = path + " is damaged (" + problem +
           "); nothing changed. Move it away to sync afresh: items are then matched by their "
           "UIDs and values, and nothing is lost";
    return false;
  }
  if (state->vdir != vdir) {
    *why = path + " records the sync with " + state->vdir + ", not " + vdir +
           "; a file set syncs with one vdir; nothing changed";
    return false;
  }
  return true;
}

}  // namespace

int RunSync(platform::FileServices& files, const std::string& directory, platform::Clock& clock,
            const std::string& vdir_name, Prefer prefer, bool dry_run, Output* output) {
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

  // The writer lock is taken before anything is read, so that what is read
  // is what gets changed.
  DaySaver writer(files, clock, directory);
  std::string why;
  if (!dry_run && files.Exists(PathIn(files, directory, kDataName)) && !writer.Open(false, &why)) {
    return fail(why);
  }
  SoundSet set(files);
  if (!set.Open(directory, &why)) return fail(why);

  SyncInput input;
  std::string state_text;
  if (!ReadState(state_path, vdir.path(), &input.state, &state_text, &why)) return fail(why);
  // Whether the state changes is told by its digest: the text is not kept.
  const StateFingerprint old_state = FingerprintOf(state_text);
  state_text = std::string();
  if (!dry_run) {
    vdir.RemoveLeftovers();
    platform::RemoveLeftovers(platform::DirectoryOf(state_path));
  }
  why.clear();
  const int read = vdir.List(input.state, &input.files, &why);
  if (!why.empty()) return fail(why + "; nothing changed");
  input.identity = identity.digits;
  input.prefer = prefer;
  input.now = std::time(nullptr);
  input.fresh_name = [&vdir](const std::string& uid) { return vdir.Name(uid); };
  SyncPlan plan = PlanSync(input, set);
  if (!plan.error.empty()) return fail(plan.error);
  const std::size_t written = plan.writes.size();
  // The decisions go out as soon as the work they tell of is done (and are
  // not held beside the state's text).
  const std::string would = dry_run ? "would " : "";
  const auto say_decisions = [&]() {
    for (const std::string& line : plan.decisions) output->Send(would + line + "\n");
    for (const SyncFileWrite& w : plan.writes) {
      output->Send(would + SendDecision(w, plan.state.entries[w.entry].name) + "\n");
    }
    for (const std::string& line : plan.last_decisions) output->Send(would + line + "\n");
    plan.decisions = {};
    plan.writes = {};
    plan.last_decisions = {};
  };

  if (!dry_run) {
    if (!writer.Save(plan.days, &why)) return fail(why);
    // The files' bytes are made a batch at a time.
    for (std::size_t from = 0; from < plan.writes.size(); from += kWriteBatch) {
      const std::size_t to = std::min(plan.writes.size(), from + kWriteBatch);
      std::vector<std::string> contents;
      std::vector<platform::NamedContent> batch;
      contents.reserve(to - from);
      for (std::size_t i = from; i < to; ++i) {
        const SyncEntry& e = plan.state.entries[plan.writes[i].entry];
        contents.push_back(ContentOf(plan.writes[i], e.uid, input.now));
        batch.push_back({e.name, contents.back()});
      }
      if (!vdir.Write(batch, &why)) return fail(why + "; the next sync finishes the work");
    }
    for (const std::string& name : plan.deletes) {
      if (!vdir.Remove(name, &why)) return fail(why + "; the next sync finishes the work");
    }
    if (!plan.writes.empty() || !plan.deletes.empty()) {
      if (!vdir.Flush(&why)) return fail(why);
    }
    // The files as written: their time and inode, for the next run to know
    // them without reading them.
    for (const SyncFileWrite& w : plan.writes) vdir.Look(&plan.state.entries[w.entry]);
    say_decisions();
    StateFingerprint new_state;
    FormatSyncStateLines(plan.state, [&new_state](std::string_view line) {
      new_state.Add(line);
      return true;
    });
    if (new_state != old_state) {
      if (const int error = WriteState(state_path, plan.state); error != 0) {
        return fail("cannot write " + state_path + ": " + platform::ErrnoText(error) +
                    "; the next sync finishes the work");
      }
    }
  }

  say_decisions();
  for (const std::string& line : plan.reports) output->err += line + "\n";
  if (identity.from_path && dry_run) {
    output->err += std::string(kSetIdentityName) +
                   " does not exist yet; the names of new events shown are provisional\n";
  } else if (identity.from_path) {
    output->err += "the set's directory cannot take " + std::string(kSetIdentityName) +
                   "; its UIDs are made from the directory's path\n";
  }
  const std::string to_be = dry_run ? " would be " : " ";
  output->Send(std::string(dry_run ? "dry run: " : "") + "sync with " + vdir.path() + ": " +
               std::to_string(plan.days.size()) + " days" + to_be + "saved, " +
               std::to_string(written) + " files" + to_be + "written, " +
               std::to_string(plan.deletes.size()) + to_be + "removed, " +
               std::to_string(read) + " read, " + std::to_string(plan.conflicts) +
               " conflicts" + (dry_run ? "; nothing written" : "") + "\n");
  return plan.reports.empty() ? kExitOk : kExitProblems;
}

}  // namespace tools
