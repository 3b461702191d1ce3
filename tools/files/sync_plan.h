#pragma once
// What one sync with a vdir does, worked out in memory from the days, the
// vdir's files and the state the last sync left: the days to save, the
// files to write and remove, the new state, and a line for every decision.
//
// Items: every span of a day (neighbouring half hours of one text) and every
// non-blank remark. An item keeps its UID from sync to sync by where it sits
// (date and first half hour, or the remark); a new one gets the set's own
// UID for that place (event_uid.h). Items from other calendars keep theirs.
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
#include <map>
#include <string>
#include <vector>

#include "platform/files/directory_files.h"
#include "tools/files/day.h"
#include "tools/files/import_plan.h"
#include "tools/files/sync_decide.h"
#include "tools/files/sync_state.h"
#include "tools/files/vdir_item.h"

namespace tools {

// One file of the vdir as the sync sees it.
struct RemoteFile {
  platform::DirectoryEntry entry;
  bool read = false;         // false: unchanged since the last sync, so not read
  std::uint64_t digest = 0;  // of its bytes, when read
  bool understood = false;   // read, and one event
  VdirEvent event;           // when understood
  std::string problem;       // when read and not understood: why
};

struct SyncInput {
  std::string identity;  // of the file set (event_uid.h)
  SyncState state;       // what the last sync left
  std::vector<RemoteFile> files;
  Prefer prefer = Prefer::kBoth;
  std::time_t now = 0;  // stamps the files written
};

struct SyncFileWrite {
  std::string name;
  std::string content;
  std::string uid;
};

struct SyncPlan {
  std::vector<PlannedDay> days;  // the days to save, in date order, counters recomputed
  std::vector<SyncFileWrite> writes;
  std::vector<std::string> deletes;  // file names
  // The state after the run. The entries of the files written carry their
  // size and digest; their time and inode are for the writer to fill in.
  SyncState state;
  std::vector<std::string> decisions;  // one line per change, either side
  std::vector<std::string> reports;    // conflicts, and what did not fit as it was
  int conflicts = 0;
};

// `days` holds every day of the set by date and is changed to what the
// days will hold after the sync.
SyncPlan PlanSync(const SyncInput& input, std::map<std::int32_t, Day>& days);

}  // namespace tools
