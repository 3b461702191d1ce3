#pragma once
// The days a random user saved, as the day sheet showed them when Ctrl-Enter
// was pressed, and the check that the file set on disk holds exactly those
// days: a sound key with one entry per record, one record slot per saved day,
// and every day reading back line for line, with its counters and remark.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/cell_buffer.h"
#include "storage/appointment_file.h"

namespace random_keys {

struct SheetDay {
  std::int32_t date = 0;  // 0 when the date field could not be read
  std::array<std::string, storage::kSlotsPerDay> lines;  // 17 characters each
  std::string remark;                                     // 375 characters
  int am = 0;  // non-blank lines of slots 1-24, as the day sheet counts them
  int pm = 0;  // and of slots 25-48
  friend bool operator==(const SheetDay&, const SheetDay&) = default;
};

// The day sheet on the screen: its date field, the 48 appointment lines and
// the five rows of the remark box.
SheetDay ReadSheet(const platform::CellBuffer& screen);

// The record and remark buffers of an appointment file as a SheetDay.
SheetDay DayOf(const storage::AppointmentFile& file);

// Where two days differ, in words ("slot 7: ..."); empty when they are equal.
std::string DayDifference(const SheetDay& want, const SheetDay& got);

using SavedDays = std::map<std::int32_t, SheetDay>;

// The calendar on the screen against the saved days: each day cell's marker
// lines show that day's counters (" 3 AM APPT", or " 3 APPT AM" as the day
// sheet's return writes them), blank for a day without a record or without
// lines. The first cell that differs, in words; nothing when all agree.
std::optional<std::string> CheckMarkers(const platform::CellBuffer& calendar,
                                        const SavedDays& days);

// The problems of the file set in `directory` against the saved days; empty
// when it is sound. The file set may be open in the program meanwhile: it is
// read through a read-only opening. Always checked: the key (key checker),
// the record count against the days, the key's count against the records (the
// opening), the day `just_saved` read back. With `read_back_all`, also the
// date of every record slot and every day read back.
std::vector<std::string> CheckFileSet(const std::string& directory, const SavedDays& days,
                                      bool read_back_all, std::int32_t just_saved = 0);

}  // namespace random_keys
