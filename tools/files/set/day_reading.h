#pragma once
// The days of a file set read for showing, while the calendar may have the
// set open and go on saving: the files are opened for reading only, under
// no sharing rules (no lock is taken, the calendar keeps writing), through
// the storage layer's own readers.
//
// A save writes the remark, then the record, then the data file's header
// with a new change stamp, all while its journal is held. So a reading that
// begins when no save is under way (one that is, is waited for: some
// seconds) and at its end finds the header as it was and no save under way
// has read no save half done; one that does not is read again (a few times,
// then given up with an error). A day's record is read again
// after its remark, so that two saves within one stamp cannot hand over a
// remark another save has taken the blocks of. The days of a reading are
// handed to a visitor that can forget them when the reading starts again.
//
// Two ways through the data file, chosen by the size of the range: a short
// range looks each date up in the key file (one record and its remark per
// day); a long one reads the data file from end to end in large blocks, and
// when a date is in two slots takes the later one. Either way memory is
// bounded by the number of dates in the range, never by the files.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_services.h"
#include "tools/files/set/day.h"
#include "tools/files/set/day_spans.h"

namespace tools {

struct DayRange {
  std::int32_t first = 0;  // day numbers, both within 1801-2099, first <= last
  std::int32_t last = 0;
  std::int32_t days() const { return last - first + 1; }
};

// kThreaded: the sequential reading on threads whatever the set's size
// (when the query allows threads), for the tests.
enum class DayPath { kChoose, kLookUp, kSequential, kThreaded };

struct DayQuery {
  DayRange range;
  // The lines of interest of a record (bit k - 1 for slot k); a day is
  // handed over when it has one, or when it has a remark and `remarks`.
  std::function<std::uint64_t(const DayLines&)> mark;
  bool remarks = true;  // read (and hand over days for) remarks
  // When set, a day with no marked line is handed over only when its remark
  // passes this test (e.g. holds the text searched for); the remark is then
  // read first and the record only for the days that pass.
  std::function<bool(std::string_view remark)> remark_test;
  DayPath path = DayPath::kChoose;
  // `mark` and `remark_test` may be called from several threads at once: a
  // long sequential reading then looks through ranges of slots on the
  // machine's cores, testing the remarks of the days it does not mark there.
  bool mark_in_threads = false;
};

struct MarkedDay {
  Day day;                   // remark blank unless read
  std::uint64_t marked = 0;  // the lines `mark` chose
};

// Receives the days of a reading in date order.
class DayVisitor {
 public:
  virtual ~DayVisitor() = default;
  virtual void Visit(const MarkedDay& day) = 0;
  // A save came between: the days visited so far are to be forgotten, as
  // they come again. False when that can no longer be done (they were
  // passed on); the reading then ends with an error.
  virtual bool Forget() = 0;
};

// Reads the set in `directory` (the current directory when empty); returns
// an empty text when every day was visited from one whole reading, else the
// reason (no set, a file that cannot be read, damage, saves that kept coming
// between). `busy`, when given, tells a set that other programs' saves kept
// from being read (a save that went on past the wait, or saves that kept
// coming between: run again later) from one that cannot be read.
std::string ReadDays(platform::FileServices& files, const std::string& directory,
                     const DayQuery& query, DayVisitor& visitor, bool* busy = nullptr);

// Whether a stored line holds nothing but blanks (eight bytes at a time:
// the passes over all days look at five million lines).
inline bool BlankLine(std::string_view line) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  std::size_t i = 0;
  for (; i + 8 <= line.size(); i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, line.data() + i, 8);
    if (chunk != kBlanks) return false;
  }
  for (; i < line.size(); ++i) {
    if (line[i] != ' ') return false;
  }
  return true;
}

// Marks every line that is not blank.
std::uint64_t FilledLines(const DayLines& lines);

// The lines of a day as DayLines.
DayLines LinesOf(const Day& day);

}  // namespace tools
