#pragma once
// How the companion program changes days in a file set: it reads the set
// as other programs may always read it, takes the calendar's writer lock,
// and saves the changed days as the day sheet saves each (look the date up,
// rewrite the found record or add a new one), all of them as one batch under
// the storage layer's journal, committed once: a change cut off or failing
// half way leaves the set as it was.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/files/file_services.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "tools/files/set/day.h"
#include "tools/files/set/file_set_image.h"
#include "tools/files/set/file_set_scan.h"

namespace tools {

// One day of a batch for DaySaver::Save, with the lines that say what
// changes in it.
struct PlannedDay {
  Day day;                           // as it will be saved, counters recomputed
  bool exists = false;               // the day has a record: a rewrite, else an addition
  std::vector<std::string> changes;  // "07:30 \"Dentist\"", "13:00-17:00 \"Course\"", in UTF-8
};

// A file set opened for reading that must be sound (a missing key file
// alone is no damage: the calendar rebuilds it at start), checked with the
// streaming scan and its days read again on demand, one at a time: memory
// stays a few bytes per calendar day, whatever the set holds.
class SoundSet {
 public:
  explicit SoundSet(platform::FileServices& files) : files_(files), opened_(files) {}
  // False, with `why` ending in "; nothing changed", when the set cannot be
  // read or is damaged. No file at all is an empty set.
  bool Open(const std::string& directory, std::string* why);
  // Whether the set has a record of `date`.
  bool HasRecord(std::int32_t date) const;
  // The day as the set holds it, or nothing when it has no record. A read
  // that fails gives nothing too, and makes read_failed() true.
  std::optional<Day> DayAt(std::int32_t date);
  // Each day in date order, until `visit` returns false; false with `why`
  // when a read fails.
  bool ForEachDay(const std::function<bool(const Day& day)>& visit, std::string* why);
  // The same for the days from `first` to `last` only.
  bool ForEachDayIn(std::int32_t first, std::int32_t last,
                    const std::function<bool(const Day& day)>& visit, std::string* why);
  // After DayAt: whether a read failed, and why.
  bool read_failed(std::string* why) const;

 private:
  platform::FileServices& files_;
  OpenedSet opened_;
  std::string directory_;
  Scan scan_;
  bool present_ = false;
  platform::DosError read_error_;
};

// The file set opened for writing as the calendar opens it at start (a
// missing key rebuilt, a set whose data file is missing created when
// `create`, never one whose data file exists), holding the writer lock
// (storage::TakeWriterLock) until it is destroyed; or nothing, with `why`,
// when another program holds the lock or the set cannot be opened.
class DaySaver {
 public:
  DaySaver(platform::FileServices& files, platform::Clock& clock, const std::string& directory);
  ~DaySaver();
  bool Open(bool create, std::string* why);
  // After Open failed: whether another program holds the lock (`why` then
  // names it, as storage::HeldSetRefusal does).
  bool held() const { return held_; }
  // The day of `date` as the set holds it under the lock, looked up as the
  // day sheet looks it up (the key checked against the record it leads to,
  // the remark chain against its owner); nothing in `found` when the set
  // has no record of it. False with `why` when the set cannot be opened or
  // read. Opens the set (creating it when missing) first.
  bool Read(std::int32_t date, std::optional<Day>* found, std::string* why);
  // Saves the days as one batch; false with `why` at the first failure, and
  // then none of them is saved.
  bool Save(const std::vector<PlannedDay>& days, std::string* why);
  // The same for days made one at a time: `next` gives each in turn (true
  // with the day, false at the end), so that only one is held; a `next` that
  // fails returns false with `why` set, and nothing is saved. The set is not
  // opened when there is no day at all.
  using DaySource = std::function<bool(PlannedDay* day, std::string* why)>;
  bool SaveEach(const DaySource& next, std::string* why);

 private:
  bool OpenOnce(bool create, std::string* why);

  platform::FileServices& files_;
  platform::Clock& clock_;
  std::string directory_;
  quendaro::ThrowingFatalStop fatal_;
  std::unique_ptr<storage::AppointmentFile> file_;
  bool held_ = false;
  bool holder_known_ = false;  // held_, and the system told which program holds the set
};

// What every writer that plans its days from what it reads does (import,
// add, sync): the writer lock first (the set made when there is none and
// `create`), then the set read under it, so that no save of another program
// can fall between the reading and the writing and be lost. With `write`
// false (a dry run) only the reading. kExitOk when the set can be planned
// from; else kExitHeld (another program holds it, `why` names it) or
// kExitError, with `why`.
int LockThenRead(DaySaver& saver, SoundSet& set, const std::string& directory, bool write,
                 bool create, std::string* why);

}  // namespace tools
