#pragma once
// One day of the appointment file as the companion program moves it around:
// the date, the 48 half-hour lines, the remark and the two counters, all
// texts in code page 437 at their stored lengths.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/appointment_file.h"

namespace tools {

struct Day {
  std::int32_t date = 0;                                 // day number
  std::array<std::string, storage::kSlotsPerDay> lines;  // [0] is slot 1; 17 characters each
  std::string remark;                                    // 375 characters
  int am = 0;                                            // APP:AM as stored
  int pm = 0;                                            // APP:PM as stored
};

// A day of blank lines, blank remark and counters 0.
Day BlankDay(std::int32_t date);

// The counters the day sheet would store for these lines.
int CountMorning(const Day& day);
int CountAfternoon(const Day& day);

// Puts the day into the record and remark buffers of `file` (counters as
// the day holds them).
void PutDay(const Day& day, storage::AppointmentFile& file);
Day TakeDay(const storage::AppointmentFile& file);

// "1990-01-01"; a day number outside 1801-2099 is shown as "day number N".
std::string IsoDate(std::int32_t date);
// "07:30" for slot 16.
std::string SlotTime(int slot);

// Whether a text holds nothing but blanks.
bool IsBlank(std::string_view text);

}  // namespace tools
