#pragma once
// The heart of repair: a sound file set made from what a scan could read,
// and the check of the result.

#include <string>
#include <vector>

#include "platform/devices.h"
#include "tools/files/set/file_set_scan.h"
#include "tools/files/set/file_set_writer.h"

namespace tools {

// Every readable day, one per date, with counters recomputed, streamed from
// the scanned set into `writer` (started, not finished); `change` hears what
// became of the records. Returns the first failure, with `failed` naming the
// file (a read of the old set or a write of the new one).
platform::DosError MendInto(const Scan& scan, SetWriter& writer, const ChangeListener& change,
                            std::string* failed);

struct Mended {
  FileSetImage image;                // the new set
  std::vector<std::string> changes;  // what became of the records
  Scan proof;                        // the new set's own scan: no problems, no notes
};

// The same for a scan of bytes in memory, into bytes in memory; `clock`
// stamps the new data file.
Mended MendFileSet(const Scan& scan, platform::Clock& clock);

}  // namespace tools
