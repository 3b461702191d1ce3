#pragma once
// How the companion program changes days in a file set: it reads the set
// as other programs may always read it, takes the calendar's writer lock,
// and saves the changed days as the day sheet saves each (look the date up,
// rewrite the found record or add a new one), all of them as one batch under
// the storage layer's journal, committed once: a change cut off or failing
// half way leaves the set as it was.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/files/file_services.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "tools/files/day.h"
#include "tools/files/file_set_image.h"
#include "tools/files/import_plan.h"

namespace tools {

// The days of the set in `directory` by date, from a set that must be sound
// (a missing key file alone is no damage: the calendar rebuilds it at
// start). Empty, with `set` telling which files exist, when it fails: then
// `why` says what is wrong, ending in "; nothing changed".
bool ReadSoundSet(platform::FileServices& files, const std::string& directory, FileSetImage* set,
                  std::map<std::int32_t, Day>* days, std::string* why);

// The file set opened for writing as the calendar opens it at start (a
// missing key rebuilt, a set whose data file is missing created when
// `create`, never one whose data file exists), holding the
// writer lock until it is destroyed; or nothing, with `why`, when another
// program holds the lock or the set cannot be opened.
class DaySaver {
 public:
  DaySaver(platform::FileServices& files, platform::Clock& clock, const std::string& directory);
  ~DaySaver();
  bool Open(bool create, std::string* why);
  // Saves the days as one batch; false with `why` at the first failure, and
  // then none of them is saved.
  bool Save(const std::vector<PlannedDay>& days, std::string* why);

 private:
  platform::FileServices& files_;
  platform::Clock& clock_;
  std::string directory_;
  quendaro::ThrowingFatalStop fatal_;
  std::unique_ptr<storage::AppointmentFile> file_;
};

}  // namespace tools
