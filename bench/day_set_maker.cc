// Writes the file set the day-command benchmarks read: every one of the
// 109,208 days from 1 January 1801 to 31 December 2099, each with a stand-up
// at 09:00 and a call at 14:00 (twenty names in turn), a dentist at 16:00 on
// every hundredth day and a remark on every seventh, in date order as a user
// adding them day by day would leave them.
//
//   day_set_maker DIR
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files/file_services_posix.h"
#include "platform/headless.h"
#include "shell/values.h"
#include "tools/files/set/file_set_image.h"
#include "tools/files/set/file_set_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: day_set_maker DIR\n");
    return 2;
  }
  static const char* const kNames[] = {"Ann",   "Bert", "Cleo", "Dan",  "Eve",  "Finn", "Gus",
                                       "Hanna", "Ivo",  "Jo",   "Kai",  "Lena", "Mats", "Nora",
                                       "Otto",  "Pia",  "Quin", "Rita", "Sven", "Tess"};
  std::vector<tools::Day> days;
  for (std::int32_t date = quendaro::kFirstDaynum; date <= quendaro::kLastDaynum; ++date) {
    const std::int32_t i = date - quendaro::kFirstDaynum;
    tools::Day day = tools::BlankDay(date);
    day.lines[18] = quendaro::Fit("Stand-up", 17);
    day.lines[28] = quendaro::Fit(std::string("Call ") + kNames[i % 20], 17);
    if (i % 100 == 0) day.lines[32] = quendaro::Fit("Dentist", 17);
    if (i % 7 == 0) {
      day.remark =
          quendaro::Fit("Week " + std::to_string(i / 7) + ": plan the week, water the plants", 375);
    }
    day.am = tools::CountMorning(day);
    day.pm = tools::CountAfternoon(day);
    days.push_back(std::move(day));
  }
  platform::FixedClock clock(platform::LocalDateTime{2026, 12, 24, 12, 0, 0, 0});
  const tools::FileSetImage image = tools::WriteFileSet(days, clock);
  platform::PosixFileServices files;
  const std::string dir = argv[1];
  for (const auto& [name, part] :
       {std::pair{tools::kDataName, &image.data}, std::pair{tools::kMemoName, &image.memo},
        std::pair{tools::kKeyName, &image.key}}) {
    if (!tools::WriteWholeFile(files, dir + "/" + name, part->bytes).ok()) {
      std::fprintf(stderr, "day_set_maker: cannot write %s/%s\n", dir.c_str(), name);
      return 1;
    }
  }
  return 0;
}
