#include "tools/files/set/day.h"

#include <cstdio>
#include <cstring>

#include "shell/values.h"
#include "tools/files/set/event_uid.h"

namespace tools {

Day BlankDay(std::int32_t date) {
  Day day;
  day.date = date;
  day.lines.fill(std::string(storage::kLineLength, ' '));
  day.remark.assign(storage::kRemarkLength, ' ');
  return day;
}

bool IsBlank(std::string_view text) {
  // Eight bytes at a time: exports and checks look at every line of a set.
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, text.data() + i, 8);
    if (chunk != kBlanks) return false;
  }
  for (; i < text.size(); ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

namespace {

// Whether a stored line (17 characters) is blank: three compares.
inline bool BlankStoredLine(const std::string& line) {
  if (line.size() != storage::kLineLength) return IsBlank(line);
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  std::uint64_t a, b;
  std::memcpy(&a, line.data(), 8);
  std::memcpy(&b, line.data() + 8, 8);
  return a == kBlanks && b == kBlanks && line[16] == ' ';
}

int CountFilled(const Day& day, int from, int to) {
  int count = 0;
  for (int i = from; i < to; ++i) count += !BlankStoredLine(day.lines[i]);
  return count;
}

}  // namespace

int CountMorning(const Day& day) { return CountFilled(day, 0, storage::kSlotsPerDay / 2); }

int CountAfternoon(const Day& day) {
  return CountFilled(day, storage::kSlotsPerDay / 2, storage::kSlotsPerDay);
}

void PutDay(const Day& day, storage::AppointmentFile& file) {
  file.Clear();
  file.APP.DATE = day.date;
  for (int i = 0; i < storage::kSlotsPerDay; ++i) file.APP.APPOINTMENT[i] = day.lines[i];
  file.APP.AM = static_cast<quendaro::BYTE>(day.am);
  file.APP.PM = static_cast<quendaro::BYTE>(day.pm);
  file.COMMENTS = day.remark;
}

Day TakeDay(const storage::AppointmentFile& file) {
  Day day;
  day.date = file.APP.DATE;
  for (int i = 0; i < storage::kSlotsPerDay; ++i) day.lines[i] = file.APP.APPOINTMENT[i].str();
  day.remark = file.COMMENTS.str();
  day.am = file.APP.AM;
  day.pm = file.APP.PM;
  return day;
}

std::string IsoDate(std::int32_t date) {
  if (date < quendaro::kFirstDaynum || date > quendaro::kLastDaynum) {
    return "day number " + std::to_string(date);
  }
  // The digits from the exports' table of dates, the dashes put between
  // them: an import names the date of each day it changes.
  char basic[9];
  BasicDateInto(date, basic);
  std::string text = "0000-00-00";
  std::memcpy(&text[0], basic, 4);
  std::memcpy(&text[5], basic + 4, 2);
  std::memcpy(&text[8], basic + 6, 2);
  return text;
}

std::string SlotTime(int slot) {
  if (slot < 1 || slot > 2 * 100) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", (slot - 1) / 2, (slot - 1) % 2 * 30);
    return text;
  }
  // Written out by hand: an import names the time of every line it changes.
  const int hour = (slot - 1) / 2;
  std::string text = "00:00";
  text[0] = static_cast<char>('0' + hour / 10);
  text[1] = static_cast<char>('0' + hour % 10);
  if ((slot - 1) % 2 != 0) text[3] = '3';
  return text;
}

}  // namespace tools
