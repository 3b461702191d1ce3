// Writes a file set of every calendar day 1801-2099 (109,208 days) into a
// directory, for the quendaro-files scale benchmark (bench/files_scale.sh):
// each day ten half hours of their own texts, and on four days in five a
// remark of 40 to 375 characters. Written in one go, as repair writes a set.
#include <cstdio>
#include <string>

#include "platform/files/file_services_posix.h"
#include "platform/headless.h"
#include "shell/values.h"
#include "tools/files/set/day.h"
#include "tools/files/set/file_set_image.h"
#include "tools/files/set/file_set_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: files_scale_set DIRECTORY\n");
    return 2;
  }
  const std::string directory = argv[1];
  platform::PosixFileServices files;
  platform::FixedClock clock;
  tools::SetWriter writer(files, clock);
  std::string failed;
  platform::DosError error =
      writer.Start(directory + "/" + tools::kDataName, directory + "/" + tools::kMemoName,
                   directory + "/" + tools::kKeyName, &failed);
  for (std::int32_t date = quendaro::kFirstDaynum; error.ok() && date <= quendaro::kLastDaynum;
       ++date) {
    tools::Day day = tools::BlankDay(date);
    for (int i = 0; i < 10; ++i) {
      const int slot = (date + i * 5) % 48;
      day.lines[slot] = quendaro::Fit("Event " + std::to_string(date % 1000) + "-" +
                                          std::to_string(i),
                                      17);
    }
    if (date % 5 != 0) {
      std::string remark = "Remark of day " + std::to_string(date) + ":";
      while (remark.size() < 40 + static_cast<std::size_t>(date % 336)) remark += " words";
      day.remark = quendaro::Fit(remark, 375);
    }
    day.am = tools::CountMorning(day);
    day.pm = tools::CountAfternoon(day);
    error = writer.Add(day, &failed);
  }
  if (error.ok()) error = writer.Finish(&failed);
  if (!error.ok()) {
    std::fprintf(stderr, "files_scale_set: %s: DOS error %d\n", failed.c_str(), error.code);
    return 1;
  }
  return 0;
}
