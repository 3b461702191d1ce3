#pragma once
// The heart of repair: a sound file set made from what a scan could read,
// and the check of the result.

#include <string>
#include <vector>

#include "platform/devices.h"
#include "tools/files/file_set_scan.h"

namespace tools {

struct Mended {
  FileSetImage image;                // the new set
  std::vector<std::string> changes;  // what became of the records (SoundDays)
  Scan proof;                        // the new set's own scan: no problems, no notes
};

// Every readable day, one per date, with counters recomputed; `clock` stamps
// the new data file.
Mended MendFileSet(const Scan& scan, platform::Clock& clock);

}  // namespace tools
