#include "tools/files/file_set_mend.h"

#include "tools/files/file_set_writer.h"

namespace tools {

Mended MendFileSet(const Scan& scan, platform::Clock& clock) {
  Mended mended;
  std::vector<Day> days = SoundDays(scan, &mended.changes);
  for (Day& day : days) {
    day.am = CountMorning(day);
    day.pm = CountAfternoon(day);
  }
  mended.image = WriteFileSet(days, clock);
  mended.proof = ScanFileSet(mended.image);
  return mended;
}

}  // namespace tools
