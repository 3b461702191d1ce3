#include "tools/files/set/file_set_mend.h"

#include "shell/values.h"

namespace tools {

platform::DosError MendInto(const Scan& scan, SetWriter& writer, const ChangeListener& change,
                            std::string* failed) {
  ForEachLeftOutRecord(scan, change);
  platform::DosError write_error;
  const platform::DosError read_error = ForEachSoundDay(
      scan, quendaro::kFirstDaynum, quendaro::kLastDaynum,
      [&](const Day& day) {
        Day mended = day;
        mended.am = CountMorning(day);
        mended.pm = CountAfternoon(day);
        write_error = writer.Add(mended, failed);
        return write_error.ok();
      },
      change);
  if (!read_error.ok()) *failed = kDataName;
  return read_error.ok() ? write_error : read_error;
}

Mended MendFileSet(const Scan& scan, platform::Clock& clock) {
  Mended mended;
  ImageWriter image(clock);
  std::string failed;
  (void)MendInto(
      scan, image.writer(), [&mended](const std::string& line) { mended.changes.push_back(line); },
      &failed);
  mended.image = image.Finish();
  mended.proof = ScanFileSet(mended.image);
  return mended;
}

}  // namespace tools
