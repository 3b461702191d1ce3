// The two halves of the random user's bookkeeping: the day sheet as read off
// the screen, and the check of a file set against the days saved.
#include "tests/random_keys_days.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/files/file_services_posix.h"
#include "screen/key_codes.h"
#include "shell/fatal.h"
#include "storage/key_format.h"
#include "tests/program_harness.h"
#include "tests/random_keys_mix.h"
#include "tests/reliability_support.h"

namespace random_keys {
namespace {

namespace key = screen::key;

// Monday 21 December 2026, the harness's today; opened at 10:50 the sheet
// starts on slot 23.
constexpr std::int32_t kToday = 82538;

const platform::CellBuffer* LastSheetFrame(const program_tests::RunResult& run) {
  for (auto it = run.frames.rbegin(); it != run.frames.rend(); ++it) {
    if (ScreenOf(*it) == Screen::kDaySheet) return &*it;
  }
  return nullptr;
}

TEST(RandomKeysDays, TheSheetIsReadAsTheUserSeesIt) {
  program_tests::ProgramHarness harness;
  std::vector<int> keys = {'x', key::kEnter};
  program_tests::Type(keys, "DENTIST");  // slot 23, 11:00AM
  keys.push_back(key::kPgDn);            // slot 32, 3:30PM
  program_tests::Type(keys, "GYM");
  keys.push_back(key::F(5));
  program_tests::Type(keys, "BRING \xE9T\xE9 NOTES");
  keys.push_back(key::kCtrlEsc);
  const program_tests::RunResult run = harness.Run(keys);
  const platform::CellBuffer* sheet = LastSheetFrame(run);
  ASSERT_NE(sheet, nullptr);

  const SheetDay day = ReadSheet(*sheet);
  EXPECT_EQ(day.date, kToday);
  SheetDay want;
  want.date = kToday;
  want.lines.fill(std::string(17, ' '));
  want.lines[23 - 1] = "DENTIST          ";
  want.lines[32 - 1] = "GYM              ";
  want.remark = "BRING \xE9T\xE9 NOTES" + std::string(375 - 15, ' ');
  want.am = 1;
  want.pm = 1;
  EXPECT_EQ(DayDifference(want, day), "");
  EXPECT_EQ(ScreenOf(run.frames.front()), Screen::kOpening);
  const platform::CellBuffer& calendar = program_tests::LastCalendarFrame(run);
  EXPECT_EQ(ScreenOf(calendar), Screen::kCalendar);

  // Left with Ctrl-Esc: nothing saved, no markers; a day said to be saved
  // with a line would have them.
  EXPECT_EQ(CheckMarkers(calendar, {}), std::nullopt);
  EXPECT_EQ(CheckMarkers(calendar, {{kToday, want}}),
            "day 82538 is marked '          ' / '          ' for 1 / 1 saved");
}

// Two days on file, made afresh for each way in which the file set can
// depart from what was saved.
class RandomKeysCheck : public ::testing::Test {
 protected:
  void MakeFileSet() {
    days_.clear();
    directory_ = reliability::MakeTempDirectory("random_keys_check");
    quendaro::ThrowingFatalStop fatal;
    storage::AppointmentFile file(files_, fatal, reliability::TestClock(), directory_);
    file.Create();
    ASSERT_EQ(file.ErrorCode(), 0);
    for (std::int32_t date : {kToday, kToday + 1}) {
      SheetDay day;
      day.date = date;
      day.lines.fill(std::string(17, ' '));
      day.lines[0] = "EARLY" + std::string(12, ' ');
      day.lines[47] = "LATE" + std::string(13, ' ');
      day.remark = "REMARK OF " + std::to_string(date);
      day.remark.resize(375, ' ');
      day.am = day.pm = 1;
      file.Clear();
      file.APP.DATE = date;
      for (int slot = 0; slot < 48; ++slot) file.APP.APPOINTMENT[slot] = day.lines[slot];
      file.APP.AM = 1;
      file.APP.PM = 1;
      file.COMMENTS = day.remark;
      file.Add();
      ASSERT_EQ(file.ErrorCode(), 0);
      days_[date] = day;
    }
  }
  void RemoveFileSet() { reliability::RemoveDirectory(directory_); }

 public:
  void FlipKeyByte(std::streamoff at) {
    std::fstream key(directory_ + "/" + reliability::kKeyName,
                     std::ios::in | std::ios::out | std::ios::binary);
    key.seekg(at);
    const char byte = static_cast<char>(key.get() ^ 0x01);
    key.seekp(at);
    key.put(byte);
  }

 protected:
  platform::PosixFileServices files_;
  std::string directory_;
  SavedDays days_;
};

TEST_F(RandomKeysCheck, FindsEveryDepartureFromTheSavedDays) {
  struct Case {
    const char* name;
    std::function<void(RandomKeysCheck&, SavedDays&)> change;
    const char* found;  // a text that one of the problems holds; nullptr: sound
  } const cases[] = {
      {"as saved", [](RandomKeysCheck&, SavedDays&) {}, nullptr},
      {"a line", [](RandomKeysCheck&, SavedDays& d) { d[kToday].lines[5][0] = 'X'; }, "slot 6"},
      {"the remark", [](RandomKeysCheck&, SavedDays& d) { d[kToday + 1].remark[374] = 'X'; },
       "remark"},
      {"a counter", [](RandomKeysCheck&, SavedDays& d) { d[kToday].pm = 2; }, "counters"},
      {"a day too few", [](RandomKeysCheck&, SavedDays& d) { d.erase(kToday); }, "2 records"},
      {"a day too many",
       [](RandomKeysCheck&, SavedDays& d) {
         d[kToday + 2] = d[kToday];
         d[kToday + 2].date = kToday + 2;
       },
       "look up gives code 35"},
      // The low byte of the first entry's key value: the day after, twice.
      {"the key's entry",
       [](RandomKeysCheck& t, SavedDays&) {
         t.FlipKeyByte(storage::kKeyBlockSize + storage::kKeyNodeHeadSize + 7);
       },
       "key file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFileSet();
    SavedDays days = days_;
    c.change(*this, days);
    const std::vector<std::string> problems = CheckFileSet(directory_, days, true);
    if (c.found == nullptr) {
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      bool named = false;
      for (const std::string& problem : problems) {
        named |= problem.find(c.found) != std::string::npos;
      }
      EXPECT_TRUE(named) << (problems.empty() ? "no problem found" : problems.front());
    }
    RemoveFileSet();
  }

  // The check after each save: the count of records, the saved day.
  MakeFileSet();
  SavedDays days = days_;
  EXPECT_TRUE(CheckFileSet(directory_, days, false, kToday).empty());
  days[kToday].lines[0][0] = 'X';
  days.erase(kToday + 1);
  const std::vector<std::string> problems = CheckFileSet(directory_, days, false, kToday);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "the data file holds 2 records for 1 saved days");
  EXPECT_TRUE(problems[1].starts_with("day 82538: slot 1 'EARLY")) << problems[1];
  RemoveFileSet();
}

}  // namespace
}  // namespace random_keys
