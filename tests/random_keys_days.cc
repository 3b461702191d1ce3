/*
 * Turns screen cells and stored records into the same SheetDay form, so that what the day sheet
 * showed can be compared field by field with what reached the disk. ReadSheet cuts a day out of
 * fixed screen positions and counts its lines itself, while DayOf takes the counters as the record
 * holds them. DayDifference sets the two side by side for CheckFileSet, which checks the key and
 * the record count first and then looks days up by date. CheckMarkers holds the same saved days
 * against the calendar screen. Problems come back as text for the caller to report.
 */
#include "tests/random_keys_days.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/files/file_services_posix.h"
#include "shell/fatal.h"
#include "shell/values.h"
#include "storage/byte_coding.h"
#include "storage/data_format.h"
#include "storage/key_check.h"
#include "tests/reliability_support.h"

namespace random_keys {

namespace {

// The day sheet's layout: the slot lines down three columns of 16 from row
// 9, the remark box at rows 3-7, columns 4-78, the date field at row 2,
// columns 49-59 ("DEC 21,2026").
constexpr int kFirstSlotRow = 9;
constexpr int kSlotsPerColumn = 16;
constexpr int kLineColumns[] = {11, 37, 63};
constexpr int kRemarkRow = 3;
constexpr int kRemarkRows = 5;
constexpr int kRemarkCol = 4;
constexpr int kRemarkCols = 75;
constexpr int kDateRow = 2;
constexpr int kDateCol = 49;
constexpr int kFirstAfternoonSlot = 25;

// Columns count from 1 on the screen and from 0 in the row's text, hence the col - 1.
std::string Cells(const platform::CellBuffer& screen, int row, int col, int width) {
  return screen.RowText(row).substr(static_cast<std::size_t>(col - 1),
                                    static_cast<std::size_t>(width));
}

// "DEC 21,2026" is cut by position: the month is found at offset 33 of kMonths, so 33 / 3 + 1 =
// 12, the day stands at 4-5, the comma at 6 and the year at 7-10. The remainder test turns down
// letters that straddle two months, such as "ANF" at offset 1.
std::int32_t ParseDate(std::string_view text) {
  static constexpr std::string_view kMonths = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  const std::size_t at = kMonths.find(text.substr(0, 3));
  if (at == std::string_view::npos || at % 3 != 0 || text[6] != ',') return 0;
  auto number = [](std::string_view digits) {
    int n = 0;
    for (char c : digits) {
      // Blanks are skipped so that a day padded to two places still reads; an all-blank day gives
      // 0 and fails the day < 1 test below.
      if (c == ' ') continue;
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
    }
    return n;
  };
  const int day = number(text.substr(4, 2));
  const int year = number(text.substr(7, 4));
  if (day < 1 || year < 0) return 0;
  return quendaro::DAYNUM_OF(static_cast<int>(at / 3) + 1, day, year);
}

void Count(SheetDay& day) {
  day.am = day.pm = 0;
  for (int slot = 1; slot <= storage::kSlotsPerDay; ++slot) {
    // A line without any character but blanks is a free slot and counts for neither half of the
    // day.
    if (day.lines[slot - 1].find_first_not_of(' ') == std::string::npos) continue;
    ++(slot < kFirstAfternoonSlot ? day.am : day.pm);
  }
}

// The slot count of the data file's header; 0 when it cannot be read.
std::uint32_t SlotCount(platform::FileServices& files, const std::string& full_name) {
  platform::FileHandle handle = platform::kNoFile;
  if (!files
           .Open(full_name, platform::Access::kReadOnly, platform::Sharing::kCompatibility, &handle)
           .ok()) {
    return 0;
  }
  std::uint8_t count[4] = {};
  const platform::IoResult read = files.ReadAt(handle, storage::data_header::kSlotCount, count, 4);
  (void)files.Close(handle);
  // A short read counts as a failure too, as the count would then be incomplete. The handle is
  // already closed by then, whichever way the read went.
  if (!read.ok() || read.bytes != 4) return 0;
  return storage::GetU32(count);
}

// Every record slot of the data file: one per saved day, no other, and the
// key's entry count the same.
void CheckSlots(const std::string& directory, const SavedDays& days,
                std::vector<std::string>& problems) {
  const reliability::FileSetFacts facts =
      reliability::ReadFacts(reliability::ReadFileSet(directory));
  if (!facts.readable) {
    problems.push_back("the data file cannot be read");
    return;
  }
  std::vector<std::int32_t> slots = facts.slot_dates;
  // Records may lie in any order in the file, so their dates are sorted to match the ascending
  // order in which the map gives the saved days. Comparing whole lists then also finds a date held
  // twice or a wrong date. In that last case the message shows two equal counts.
  std::sort(slots.begin(), slots.end());
  std::vector<std::int32_t> saved;
  for (const auto& [date, day] : days) saved.push_back(date);
  if (slots != saved) {
    problems.push_back("the data file holds " + std::to_string(slots.size()) + " records for " +
                       std::to_string(saved.size()) + " saved days");
  }
  if (facts.key_entries != saved.size()) {
    problems.push_back("the key holds " + std::to_string(facts.key_entries) + " entries for " +
                       std::to_string(saved.size()) + " saved days");
  }
}

}  // namespace

SheetDay ReadSheet(const platform::CellBuffer& screen) {
  SheetDay day;
  day.date = ParseDate(Cells(screen, kDateRow, kDateCol, 11));
  for (int slot = 1; slot <= storage::kSlotsPerDay; ++slot) {
    // Slots run down a column before moving right: slot 32 gives row 9 + 31 % 16 = 24 and column
    // index 31 / 16 = 1, which is screen column 37.
    const int row = kFirstSlotRow + (slot - 1) % kSlotsPerColumn;
    const int col = kLineColumns[(slot - 1) / kSlotsPerColumn];
    day.lines[slot - 1] = Cells(screen, row, col, storage::kLineLength);
  }
  for (int row = 0; row < kRemarkRows; ++row) {
    day.remark += Cells(screen, kRemarkRow + row, kRemarkCol, kRemarkCols);
  }
  // Comes after the lines are filled, since the counters are worked out from them and not read off
  // the screen.
  Count(day);
  return day;
}

std::optional<std::string> CheckMarkers(const platform::CellBuffer& calendar,
                                        const SavedDays& days) {
  // The title down column 80 from row 5: the month's name, a blank, the year.
  std::string title;
  // Fourteen rows hold the longest title exactly: "SEPTEMBER 2026" is 9 + 1 + 4 characters.
  for (int row = 5; row <= 18; ++row) title += static_cast<char>(calendar.at(row, 80).ch);
  static constexpr std::string_view kNames[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                                "MAY",       "JUNE",     "JULY",     "AUGUST",
                                                "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
  const std::size_t blank = title.find(' ');
  int month = 0;
  for (int m = 1; m <= 12; ++m) {
    if (title.substr(0, blank) == kNames[m - 1]) month = m;
  }
  const int year = std::atoi(title.substr(blank + 1).c_str());
  if (month == 0 || year < 1801 || year > 2099) return std::nullopt;  // no month drawn

  // Gives both accepted spellings of one marker line, each 10 wide. Half a day has at most 24
  // lines, and "24 AM APPT" just fills the width. A count of 0 must show as blanks, not as a zero.
  auto marker = [](int count, const char* words, const char* other) {
    if (count == 0) return std::pair(std::string(10, ' '), std::string(10, ' '));
    return std::pair(quendaro::CENTRED(std::to_string(count) + words, 10),
                     quendaro::CENTRED(std::to_string(count) + other, 10));
  };
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 7; ++c) {
      // Day cells repeat every 4 rows and 11 columns. For r = 2, c = 1 the number stands at row
      // 10, column 17, and its marker lines at rows 11 and 12, columns 13-22. A blank number means
      // the cell belongs to no day of this month.
      const std::string number = Cells(calendar, 2 + 4 * r, 6 + 11 * c, 2);
      if (number == "  ") continue;
      const std::int32_t date = quendaro::DAYNUM_OF(month, std::atoi(number.c_str()), year);
      const auto saved = days.find(date);
      const int am = saved == days.end() ? 0 : saved->second.am;
      const int pm = saved == days.end() ? 0 : saved->second.pm;
      const auto [morning, morning_after_sheet] = marker(am, " AM APPT", " APPT AM");
      const auto [afternoon, afternoon_after_sheet] = marker(pm, " PM APPT", " APPT PM");
      const std::string first = Cells(calendar, 3 + 4 * r, 2 + 11 * c, 10);
      const std::string second = Cells(calendar, 4 + 4 * r, 2 + 11 * c, 10);
      // The two lines are judged separately, so one may have the first spelling and the other the
      // second.
      if ((first != morning && first != morning_after_sheet) ||
          (second != afternoon && second != afternoon_after_sheet)) {
        return "day " + std::to_string(date) + " is marked '" + first + "' / '" + second +
               "' for " + std::to_string(am) + " / " + std::to_string(pm) + " saved";
      }
    }
  }
  return std::nullopt;
}

SheetDay DayOf(const storage::AppointmentFile& file) {
  SheetDay day;
  day.date = file.APP.DATE;
  for (int slot = 0; slot < storage::kSlotsPerDay; ++slot) {
    day.lines[slot] = file.APP.APPOINTMENT[slot].str();
  }
  day.remark = file.COMMENTS.str();
  // Taken as stored and not recounted, so that a record whose counters disagree with the sheet
  // shows up in DayDifference.
  day.am = file.APP.AM;
  day.pm = file.APP.PM;
  return day;
}

std::string DayDifference(const SheetDay& want, const SheetDay& got) {
  std::string out;
  // Differences are gathered, not cut off at the first, with "; " between them.
  auto add = [&](const std::string& what) { out += (out.empty() ? "" : "; ") + what; };
  if (want.date != got.date) {
    add("date " + std::to_string(got.date) + " instead of " + std::to_string(want.date));
  }
  for (int slot = 1; slot <= storage::kSlotsPerDay; ++slot) {
    if (want.lines[slot - 1] != got.lines[slot - 1]) {
      add("slot " + std::to_string(slot) + " '" + got.lines[slot - 1] + "' instead of '" +
          want.lines[slot - 1] + "'");
    }
  }
  if (want.remark != got.remark) {
    add("remark '" + got.remark + "' instead of '" + want.remark + "'");
  }
  if (want.am != got.am || want.pm != got.pm) {
    add("counters " + std::to_string(got.am) + "/" + std::to_string(got.pm) + " instead of " +
        std::to_string(want.am) + "/" + std::to_string(want.pm));
  }
  return out;
}

std::vector<std::string> CheckFileSet(const std::string& directory, const SavedDays& days,
                                      bool read_back_all, std::int32_t just_saved) {
  std::vector<std::string> problems;
  platform::PosixFileServices files;

  // The key as a tree, and the record slots: one per saved day, no other.
  for (const storage::KeyProblem& problem :
       storage::CheckKeyFile(files, directory + "/" + reliability::kKeyName)) {
    problems.push_back("key file: " + storage::KeyProblemText(problem));
  }
  // The full check reads the date of every record slot; the short one takes just the count from
  // the data file's header.
  if (read_back_all) {
    CheckSlots(directory, days, problems);
  } else {
    const std::uint32_t slots = SlotCount(files, directory + "/" + reliability::kDataName);
    if (slots != days.size()) {
      problems.push_back("the data file holds " + std::to_string(slots) + " records for " +
                         std::to_string(days.size()) + " saved days");
    }
  }

  // Each day read back as the day sheet reads it.
  quendaro::ThrowingFatalStop fatal;
  // The fatal stop handed in here surfaces as the exception caught below, so a fatal error while
  // reading becomes one more problem in the list and those found earlier are kept.
  storage::AppointmentFile file(files, fatal, reliability::TestClock(), directory);
  try {
    file.Open();
    if (file.ErrorCode() != 0) {
      problems.push_back("the file set opens with code " + std::to_string(file.ErrorCode()));
      return problems;
    }
    for (const auto& [date, want] : days) {
      // In the short check one day at most is read back, and none when just_saved is not among the
      // saved days.
      if (!read_back_all && date != just_saved) continue;
      // One record buffer serves all the days in turn, so it is cleared first and then given the
      // date to look up.
      file.Clear();
      file.APP.DATE = date;
      file.Get();
      if (file.ErrorCode() != 0) {
        problems.push_back("day " + std::to_string(date) + ": look up gives code " +
                           std::to_string(file.ErrorCode()));
        // After a failed look up there is no record of this day to compare, but the remaining days
        // are still tried.
        continue;
      }
      const std::string difference = DayDifference(want, DayOf(file));
      if (!difference.empty()) {
        problems.push_back("day " + std::to_string(date) + ": " + difference);
      }
    }
  } catch (const quendaro::FatalStopped& stopped) {
    problems.push_back("reading back stopped: " + stopped.error.context + " code " +
                       std::to_string(stopped.error.code));
  }
  return problems;
}

}  // namespace random_keys
