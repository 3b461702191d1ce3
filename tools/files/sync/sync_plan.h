#pragma once
// What one sync with a vdir does, worked out from the days, the vdir's files
// (as Vdir listed and read them, vdir.h) and the state the last sync left
// (read as a stream, sync_state_io.h): the days to save, the files to write
// and remove, the new state, the records of the intent, and a line for every
// decision. The plan changes nothing on either side: it reads the days and
// the state, and keeps the new state with the files to write in a scratch
// file (StateSpool); sync_command.cc carries it out.
//
// Items: every span of a day (neighbouring half hours of one text) and every
// non-blank remark. An item keeps its UID from sync to sync by where it sits
// (date and first half hour, or the remark); a new one gets the set's own
// UID for that place (event_uid.h). Items from other calendars keep theirs;
// each occurrence of a series in the window is an item of its own, keyed by
// the series' UID and the moment it stands for, written back as an override
// or an EXDATE in the series' file. Text sync puts into a remark (an event
// with no half hour free, theirs of a conflict kept both ways) is a piece of
// the remark (day_items.h), never the remark's own text.
//
// The work goes in two passes. The first decides every item three ways
// (sync_decide.h) and brings what changed in the vdir into the days: a
// changed or new event takes the half hours it covers when they are blank
// (cut where another text begins), else it goes to the remark with a marker
// ("[sync 09:00] Dentist"); a deleted one blanks its line. The second pass
// goes over the days as they will be saved and writes every item whose
// value is not what the vdir holds, and removes the files of items that are
// no longer in the days.

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/files/set/day.h"
#include "tools/files/set/file_set_save.h"
#include "tools/files/sync/sync_decide.h"
#include "tools/files/sync/sync_intent.h"
#include "platform/files/scratch_file.h"
#include "tools/files/sync/sync_state.h"
#include "tools/files/sync/sync_state_file.h"
#include "tools/files/sync/sync_state_io.h"
#include "tools/files/sync/remote_reads.h"
#include "tools/files/sync/vdir.h"

namespace tools {

struct SyncInput {
  std::string identity;  // of the file set (event_uid.h)
  SyncStateStream* state = nullptr;  // what the last sync left, read as the plan goes
  // The vdir's listing, told of every entry of the state (Vdir::Claim).
  const Vdir* vdir = nullptr;
  // The UIDs of the state's entries that are not the set's own UID for the
  // place they stand at (items of other calendars, items moved), gathered
  // as the listing is told of them: a new item anywhere must not take one.
  std::set<std::string> elsewhere;
  RemoteReads reads;  // the vdir's files read (Vdir::ReadChanged)
  Prefer prefer = Prefer::kBoth;
  std::time_t now = 0;  // stamps the files written
  // The days cannot be written now (the calendar has them open): what the
  // vdir changed waits, untouched and unrecorded, for a later sync; what
  // changed here goes out.
  bool hold_days = false;
  // The days over which the vdir's series are shown (each occurrence an
  // item of its own); none: a series by its first occurrence.
  SeriesWindow window;
  // A file name for a new item's UID, in use by no other file (Vdir::Name).
  std::function<std::string(const std::string& uid)> fresh_name;
  // Given every change of the intent (sync_intent.h) as the plan is made,
  // each chunk's after `intent_chunk` names its days; none: no intent is
  // wanted (a dry run).
  std::function<void(std::int32_t first, std::int32_t last)> intent_chunk;
  ChangeVisitor intent;
};

// A file to write: what it holds, not its bytes (ContentOf makes them, the
// same each time), so that a sync of every day holds no file whole.
struct SyncFileWrite {
  std::string uid;  // of its entry, while the plan is made
  std::int32_t date = 0;
  int slot = 0;   // 1-48, 0 for the remark
  int count = 0;  // half hours
  std::string text;  // code page 437, trailing blanks removed
  // Only the text goes out (an event whose piece of a remark was edited
  // here): its times stay as the file has them.
  bool text_only = false;
  // Of an occurrence of a series (its UID names the series and the moment,
  // OccurrenceOf): whether it is taken out of the series (blanked here)
  // rather than changed.
  bool exclude = false;
};

// The moment (VdirOccurrence::key) an item's UID names when the item is an
// occurrence of a series: "SERIES-UID<tab>MOMENT"; empty for any other item.
std::string OccurrenceOf(const std::string& uid);

// "send 2030-12-24 09:00-10:30 \"Dentist\" to NAME"
std::string SendDecision(const SyncFileWrite& write, const std::string& name);

// The bytes of the file of the item `uid`, stamped `now`: the file `old`
// holds now with only what changed here put in (vdir_patch.h), or when
// there is none (or it cannot be read as an item) a file made afresh; for
// an occurrence of a series whose file is gone, nothing (empty).
std::string ContentOf(const SyncFileWrite& write, const std::string& uid, std::time_t now,
                      const std::string* old);

// The state after the run as the planner makes it, an entry at a time in
// place order, each with the files to write for it, kept on the disk (a
// scratch file of records) rather than in memory.
class StateSpool {
 public:
  // The identity its entries' UIDs are made of.
  void set_identity(std::string identity) { identity_ = std::move(identity); }
  void Add(const SyncEntry& entry, const std::vector<SyncFileWrite>& writes);
  std::uint64_t count() const { return count_; }
  // Each entry in order, with its writes; false when the scratch file
  // failed (error()) or `visit` was.
  using Visitor = std::function<bool(SyncEntry& entry, std::vector<SyncFileWrite>& writes)>;
  bool ForEach(const Visitor& visit);
  // The entries alone, for the state's writer.
  EntrySource Entries();
  int error() const { return error_; }

 private:
  bool Flush();
  std::string identity_;
  platform::ScratchFile file_;
  std::string pending_;
  std::uint64_t count_ = 0;
  int error_ = 0;
};

// The days to save as the planner makes them, in date order, kept on the
// disk (a scratch file) rather than in memory, and given back one at a time
// to the saver.
class DaySpool {
 public:
  void Add(const PlannedDay& day);
  std::size_t count() const { return count_; }
  // The next day from the start (true), or false at the end (`why` empty)
  // or when the scratch file fails (`why` set).
  bool Next(PlannedDay* day, std::string* why);
  int error() const { return error_; }

 private:
  platform::ScratchFile file_;
  std::string pending_;
  std::size_t count_ = 0;
  std::size_t given_ = 0;
  std::uint64_t offset_ = 0;  // where Next reads next
  std::string buffer_;        // read, from at_ on not yet given
  std::size_t at_ = 0;
  int error_ = 0;
};

// Lines told of a run, kept in a scratch file as the planner makes them
// (a run that takes in every event of a vdir tells of each) and given back
// in order.
class LineSpool {
 public:
  void Add(const std::string& line);
  std::size_t count() const { return count_; }
  // Each line in order; false when the scratch file failed.
  bool ForEach(const std::function<void(const std::string& line)>& visit);

 private:
  platform::ScratchFile file_;
  std::string pending_;
  std::size_t count_ = 0;
  int error_ = 0;
};

struct SyncPlan {
  DaySpool days;  // the days to save, in date order, counters recomputed
  std::size_t writes = 0;  // files to write (each with its entry in `spool`)
  std::vector<std::string> deletes;  // file names
  // The state after the run: its vdir, identity and window in `state`, its
  // entries (with the files to write for them) in `spool`. The size,
  // digest, time and inode of the files written are for the writer to
  // fill in.
  SyncState state;
  StateSpool spool;
  // Every chunk stood as the state left it: the spool holds the entries
  // the state holds, as they were.
  bool entries_as_they_were = true;
  // One line per change, either side: `decisions`, then the sending of
  // each file written (SendDecision), then `last_decisions`.
  LineSpool decisions;
  LineSpool last_decisions;
  std::vector<std::string> reports;    // conflicts, and what did not fit as it was
  int conflicts = 0;
  int waiting = 0;  // changes of the vdir held back by hold_days
  std::string error;  // a read of the set that failed; then nothing is to be done
};

// The days are read from `set` as the plan goes, twice over and a day at a
// time; only the days that change (or that a message shows) are held. The
// planner takes them a chunk at a time (sync_planner.h): some 366 days, and
// more where an item moved from a day to a far one joins two chunks.
//
// The first day of the chunk that begins after the chunk of `date`, unless
// an item joins them (for a test that puts days on either side).
std::int32_t NextSyncChunk(std::int32_t date);
void PlanSync(SyncInput& input, SoundSet& set, SyncPlan* plan);

}  // namespace tools
