#pragma once
// A day as the sync sees it: its items, each with a place (date and first
// half hour, or the remark) and a digest of its value, and the pieces a
// sync put into its remark. One definition for the planner (sync_plan.h)
// and for the next run after a sync was cut short (sync_intent.h).
//
// Items: every span of the day (neighbouring half hours of one text), cut
// again between two items the last sync knew, each with that same text,
// so that two events of one text next to each other stay two; and the remark's own text, the part
// before the first piece that a sync put there. A piece begins with a
// marker ("[sync] ", "[sync 09:00] ", "[sync conflict 09:00] ") and runs to
// the next marker or the end of the remark: it is text from another
// calendar that had no place of its own here, never sent back as the
// remark's.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/files/set/day.h"
#include "tools/files/sync/vdir_item.h"

namespace tools {

// Where an item sits: its date and first half hour, 0 for the remark.
using Place = std::int64_t;
inline Place PlaceOf(std::int32_t date, int slot) { return static_cast<Place>(date) * 64 + slot; }

// An item's value as the days hold it (or would, once it is placed).
struct DayItem {
  std::int32_t date = 0;
  int slot = 0;      // 1-48, 0 for the remark
  int count = 0;     // half hours; 0 for the remark
  std::string text;  // code page 437, trailing blanks removed
  std::uint64_t digest = 0;  // of the value: count and text (ValueDigest)
  Place place() const { return PlaceOf(date, slot); }
};

std::string TrimmedRight(const std::string& text);

// The digest of a value, as the state keeps it (LOCAL, sync_state.h).
std::uint64_t ValueDigest(int slot, int count, const std::string& text);
DayItem MakeItem(std::int32_t date, int slot, int count, std::string text);

// The value an event of the vdir takes in the days: its text cut to the
// room of a line or the remark.
DayItem LandedItem(const VdirEvent& event);

// Whether a marker begins at `at` of the remark.
bool MarkerAt(const std::string& remark, std::size_t at);

struct RemarkParts {
  std::string own;                  // trailing blanks removed
  std::vector<std::string> pieces;  // each with its marker, trailing blanks removed
};
// `remark` with its trailing blanks removed.
RemarkParts PartsOf(const std::string& remark);

// The digest of a piece of a remark, as the state keeps it for an item
// carried in a remark.
std::uint64_t PieceDigest(const std::string& piece);

// Whether an item the state knows begins at (date, slot) and held `text`
// there.
using KnownStarts = std::function<bool(std::int32_t date, int slot, const std::string& text)>;

// Whether `digest` (ValueDigest) is of `text` at a span of any length.
bool DigestOfText(std::uint64_t digest, int slot, const std::string& text);

std::vector<DayItem> ItemsOf(const Day& day, const KnownStarts& starts);

}  // namespace tools
