#pragma once
// The filled half hours of a day as a person reads them: consecutive half
// hours that hold the same text are one span, "09:00-10:30  Dentist".
// The agenda, the per-event exports and the sync with other calendars all
// see a day through these spans, so that one appointment written over three
// half hours is one event everywhere.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "storage/data_format.h"

namespace tools {

struct Span {
  int first_slot = 1;  // 1-48: slot k starts (k - 1) x 30 minutes after midnight
  int slot_count = 1;  // the span ends slot_count half hours after it starts
  std::string text;    // as stored: code page 437, trailing blanks removed

  int last_slot() const { return first_slot + slot_count - 1; }
  friend bool operator==(const Span&, const Span&) = default;
};

// The lines of a day, [0] being slot 1, each as stored (17 characters).
using DayLines = std::array<std::string_view, storage::kSlotsPerDay>;

// The spans of a day in time order. Blank lines belong to no span; two
// neighbouring lines whose texts differ only in trailing blanks are one span.
std::vector<Span> SpansOf(const DayLines& lines);

}  // namespace tools
