#pragma once
// Helpers of the quendaro-files tests: a scratch directory, a sample of days
// saved the way the day sheet saves them, and the file set's bytes.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_services_posix.h"
#include "platform/headless.h"
#include "platform/zone_override.h"
#include "shell/fatal.h"
#include "shell/values.h"
#include "storage/appointment_file.h"
#include "tools/files/set/day.h"
#include "tools/files/set/file_set_image.h"

namespace tools::testing {

// A directory of its own for one test, removed afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quendaro-files-XXXXXX");
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
    EXPECT_FALSE(path_.empty());
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline platform::LocalDateTime TestMoment() { return {1990, 1, 1, 12, 0, 0, 0}; }

// The time zone of the machine (TZ) for the life of the object.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) : zone_(zone) {}

 private:
  platform::ZoneOverride zone_;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string Line(const std::string& text) { return quendaro::Fit(text, 17); }
inline std::string RemarkOf(const std::string& text) { return quendaro::Fit(text, 375); }
// `length` characters cycling through the letters, then blanks.
inline std::string Letters(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
  return RemarkOf(text);
}

inline const std::int32_t kFirstDay = quendaro::DAYNUM_OF(1, 1, 1990);

// 70 days from 1 January 1990 (two levels of key), with lines in the first
// and last half hours, texts that need escaping and characters beyond
// ASCII (code page 437 bytes), and remarks of 0, 10, 252, 253 and 375
// characters. Counters as the day sheet computes them.
inline std::vector<Day> SampleDays() {
  std::vector<Day> days;
  for (int i = 0; i < 70; ++i) {
    Day day = BlankDay(kFirstDay + i);
    day.lines[i % 48] = Line("Day " + std::to_string(i));
    if (i % 5 == 0) day.remark = RemarkOf("Short remark " + std::to_string(i));
    days.push_back(day);
  }
  Day& first = days[0];
  first.lines[0] = Line("Midnight; tea, \\ok");
  first.lines[23] = Line("  Two \"quoted\"");
  first.lines[24] = Line("Caf\x82 M\x81ller \x01\x03\xFF");
  first.lines[47] = Line("Last: 23:30");
  first.remark = Letters(375);
  days[1].remark = RemarkOf("Ten chars!");
  days[3].remark = Letters(252);
  days[6].remark = Letters(253);
  for (Day& day : days) {
    day.am = CountMorning(day);
    day.pm = CountAfternoon(day);
  }
  return days;
}

// Saves as the day sheet does: look the date up, then rewrite or add.
inline void SaveDays(const std::string& directory, const std::vector<Day>& days) {
  platform::PosixFileServices files;
  quendaro::ThrowingFatalStop fatal;
  platform::FixedClock clock(TestMoment());
  storage::AppointmentFile file(files, fatal, clock, directory);
  file.Open();
  if (file.ErrorCode() == 2) file.Create();
  ASSERT_EQ(file.ErrorCode(), 0);
  for (const Day& day : days) {
    file.Clear();
    file.APP.DATE = day.date;
    file.Get();
    const bool found = file.ErrorCode() == 0;
    PutDay(day, file);
    if (found) {
      file.Put();
    } else {
      file.Add();
    }
    ASSERT_EQ(file.ErrorCode(), 0) << IsoDate(day.date);
  }
}

// The sample saved, then some of it saved again: a remark blanked (its
// blocks go to the free list) and one shortened, so that the set has
// rewritten slots and free blocks.
inline std::vector<Day> SaveSample(const std::string& directory) {
  std::vector<Day> days = SampleDays();
  SaveDays(directory, days);
  days[3].remark = RemarkOf("");
  days[6].remark = RemarkOf("Now short");
  SaveDays(directory, {days[3], days[6]});
  return days;
}

// The file set opened as the running calendar holds it, for as long as the
// object lives.
class OpenCalendar {
 public:
  explicit OpenCalendar(const std::string& directory)
      : clock_(TestMoment()), file_(files_, fatal_, clock_, directory) {
    file_.Open();
  }
  storage::AppointmentFile& file() { return file_; }

 private:
  platform::PosixFileServices files_;
  quendaro::ThrowingFatalStop fatal_;
  platform::FixedClock clock_;
  storage::AppointmentFile file_;
};

// The day of `date` as the calendar reads it, if it has a record.
inline std::optional<Day> LookUp(const std::string& directory, std::int32_t date) {
  OpenCalendar calendar(directory);
  storage::AppointmentFile& file = calendar.file();
  if (file.ErrorCode() != 0) return std::nullopt;
  file.Clear();
  file.APP.DATE = date;
  file.Get();
  if (file.ErrorCode() != 0) return std::nullopt;
  return TakeDay(file);
}

inline FileSetImage ReadSet(const std::string& directory) {
  platform::PosixFileServices files;
  FileSetImage image;
  std::string failed;
  EXPECT_TRUE(ReadFileSet(files, directory, &image, &failed).ok()) << failed;
  return image;
}

inline void WriteSet(const std::string& directory, const FileSetImage& image) {
  platform::PosixFileServices files;
  struct Part {
    const char* name;
    const FileImage* image;
  };
  for (const Part& p :
       {Part{kDataName, &image.data}, Part{kMemoName, &image.memo}, Part{kKeyName, &image.key}}) {
    const std::string path = directory + "/" + p.name;
    if (p.image->present) {
      ASSERT_TRUE(WriteWholeFile(files, path, p.image->bytes).ok());
    } else {
      std::filesystem::remove(path);
    }
  }
}

// The sample's file set, saved once per test program, and written into
// `directory` whenever a test needs it.
inline std::vector<Day> PutSample(const std::string& directory);

inline bool SameDay(const Day& a, const Day& b) {
  return a.date == b.date && a.lines == b.lines && a.remark == b.remark && a.am == b.am &&
         a.pm == b.pm;
}

inline std::vector<Day> PutSample(const std::string& directory) {
  static const auto saved = [] {
    ScratchDirectory dir;
    std::vector<Day> days = SaveSample(dir.path());
    return std::make_pair(days, ReadSet(dir.path()));
  }();
  WriteSet(directory, saved.second);
  return saved.first;
}

}  // namespace tools::testing
