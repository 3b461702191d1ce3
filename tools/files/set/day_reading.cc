#include "tools/files/set/day_reading.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>

#include "platform/headless.h"
#include "shell/error_codes.h"
#include "shell/fatal.h"
#include "storage/byte_coding.h"
#include "storage/data_file.h"
#include "storage/data_format.h"
#include "storage/journal_recovery.h"
#include "storage/key_file.h"
#include "storage/memo_file.h"
#include "tools/files/set/file_set_image.h"
#include "tools/files/set/output.h"
#include "tools/files/set/reading_witness.h"

namespace tools {

namespace {

// Readings begun before one is given up, and the pause between them (a save
// takes a few commits).
constexpr int kAttempts = 5;
constexpr auto kPause = std::chrono::milliseconds(20);

// A look up per date costs a few reads; the sequential pass one read per
// 1,024 slots. Below this many slots per date of the range, looking up wins.
constexpr std::int64_t kSlotsPerLookUp = 8;

// The sequential pass reads this many slots at a time (847 KB), and takes
// threads, at most kMostThreads, for a data file of at least
// kSlotsForThreads slots when the query allows.
constexpr std::uint32_t kSlotsPerRead = 1024;
constexpr unsigned kMostThreads = 8;
constexpr std::uint32_t kSlotsForThreads = 16384;

DayLines LinesOfRecord(const std::uint8_t* record) {
  DayLines lines;
  for (int i = 0; i < storage::kSlotsPerDay; ++i) {
    lines[i] =
        std::string_view(reinterpret_cast<const char*>(record) + storage::record::kAppointments +
                             std::size_t{storage::kLineLength} * i,
                         storage::kLineLength);
  }
  return lines;
}

std::int32_t DateOfRecord(const std::uint8_t* record) {
  return static_cast<std::int32_t>(storage::GetU32(record + storage::record::kDate));
}

// Where the record of one date of the range lies.
struct Place {
  std::uint32_t slot = 0;      // 0: no record
  std::uint32_t link = 0;      // its remark's first block, as the first pass found it
  bool marked = false;         // a line of it was marked
  bool remark_tested = false;  // its remark was read and given to remark_test ...
  bool remark_holds = false;   // ... which it passed
};

// One attempt at reading the set. The storage readers report damage through
// the fatal stop, which throws here.
class Attempt {
 public:
  Attempt(platform::FileServices& files, const std::string& directory,
          const storage::JournalNames& names, const DayQuery& query)
      : files_(files),
        directory_(directory),
        names_(names),
        query_(query),
        clock_(platform::LocalDateTime{}),
        data_(files, fatal_, clock_),
        memo_(files, fatal_),
        key_(files, fatal_) {}

  // Empty when the days were visited; else why not. `changed`: a save came
  // between (the days visited are not to be trusted).
  std::string Run(DayVisitor& visitor, bool* changed) {
    *changed = false;
    const std::string data_name = PathIn(files_, directory_, kDataName);
    const std::string memo_name = PathIn(files_, directory_, kMemoName);
    storage::FileResult opened = data_.OpenToRead(data_name, memo_name);
    if (opened.code == quendaro::error::kFileNotFound) {
      return "no file set (" + std::string(kDataName) + ") in " + PathIn(files_, directory_, "");
    }
    if (!opened.ok()) return DosProblem("cannot read", data_name, opened.dos);
    if (query_.remarks) {
      opened =
          memo_.Open(memo_name, platform::Access::kReadOnly, platform::Sharing::kCompatibility);
      if (!opened.ok() && opened.dos.code != 0) {
        return DosProblem("cannot read", memo_name, opened.dos);
      }
      if (!opened.ok()) {
        return memo_name + " is not a memo file; 'quendaro-files check' looks at it";
      }
    }
    places_.assign(static_cast<std::size_t>(query_.range.days()), Place{});
    if (!(ChooseLookUp() && LookUp())) ReadSequentially();
    if (!VisitDays(visitor)) {
      *changed = true;
      return "";
    }
    // A save that began during the reading writes in place only while its
    // journal is held: one under way now may have written some of its pages.
    *changed = !data_.HeaderUnchanged() ||
               storage::SaveUnderWay(files_, names_) == storage::SaveState::kLive;
    return "";
  }

 private:
  bool ChooseLookUp() const {
    switch (query_.path) {
      case DayPath::kLookUp:
        return true;
      case DayPath::kSequential:
      case DayPath::kThreaded:
        return false;
      case DayPath::kChoose:
        break;
    }
    return std::int64_t{query_.range.days()} * kSlotsPerLookUp < std::int64_t{data_.slot_count()};
  }

  // Finds each date through the key file, as the calendar does. False when
  // the key cannot be used (missing, damaged, holding another number of
  // entries than the data file records, or naming a slot of another date):
  // the data file is then read from end to end instead.
  bool LookUp() {
    const std::string key_name = PathIn(files_, directory_, kKeyName);
    if (!key_.OpenToRead(key_name).ok()) return false;
    // A key behind the records (a save cut off before its key entry, which
    // the calendar's next start mends, or one under way now) would hide a day.
    if (key_.entry_count() != data_.record_count()) return false;
    try {
      storage::SlotHeader header;
      storage::RecordBytes record;
      for (std::int32_t date = query_.range.first; date <= query_.range.last; ++date) {
        const std::optional<std::uint32_t> slot = key_.Find(date);
        if (!slot) continue;
        if (*slot == 0 || *slot > data_.slot_count()) return false;
        if (!data_.ReadSlot(*slot, &header, &record) || DateOfRecord(record.data()) != date) {
          return false;
        }
        places_[static_cast<std::size_t>(date - query_.range.first)] = {
            *slot, header.link, query_.mark(LinesOfRecord(record.data())) != 0};
      }
    } catch (const quendaro::FatalStopped& stop) {
      // A damaged or unreadable key ("<name>" or "<name> :<DOS error>"):
      // the data file's own damage is met again, and reported, by the
      // sequential pass.
      if (stop.error.context.rfind(key_name, 0) != 0) throw;
      return false;
    }
    return true;
  }

  void ReadSequentially() {
    places_.assign(places_.size(), Place{});
    const std::uint32_t slots = data_.slot_count();
    const unsigned cores = std::min(std::thread::hardware_concurrency(), kMostThreads);
    const auto keep = [this](std::size_t i, const Place& place) { places_[i] = place; };
    const bool large = slots >= kSlotsForThreads || query_.path == DayPath::kThreaded;
    if (!query_.mark_in_threads || !large || cores < 2) {
      ReadSlots(1, slots, false, keep);
      return;
    }
    // Each thread takes its share of the slots and lists what it found; the
    // lists are then laid over each other in slot order, so that of a date in
    // two slots the later one is kept, as when one thread reads them all.
    const std::uint32_t share = (slots + cores - 1) / cores;
    std::vector<std::vector<std::pair<std::size_t, Place>>> found(cores);
    std::vector<std::exception_ptr> failed(cores);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < cores; ++t) {
      threads.emplace_back([this, t, share, slots, &found, &failed] {
        try {
          const std::uint32_t first = t * share + 1;
          if (first > slots) return;
          ReadSlots(first, std::min(slots, first + share - 1), true,
                    [&list = found[t]](std::size_t i, const Place& place) {
                      list.emplace_back(i, place);
                    });
        } catch (...) {
          failed[t] = std::current_exception();
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (unsigned t = 0; t < cores; ++t) {
      if (failed[t]) std::rethrow_exception(failed[t]);
      for (const auto& [i, place] : found[t]) places_[i] = place;
    }
  }

  // The places of slots first ... last, each handed to `keep` with its index
  // in the range; with `test_remarks`, the remarks of the days not marked
  // are tested too.
  template <typename Keep>
  void ReadSlots(std::uint32_t first, std::uint32_t last, bool test_remarks, const Keep& keep) {
    test_remarks = test_remarks && query_.remarks && query_.remark_test;
    std::string remark;
    storage::DataFile::Slots read(data_, first, last, kSlotsPerRead);
    std::uint32_t n = 0;
    storage::SlotHeader header;
    const std::uint8_t* record = nullptr;
    while (read.Next(&n, &header, &record)) {
      const std::int32_t date = DateOfRecord(record);
      if (date < query_.range.first || date > query_.range.last) continue;
      // Of a date in two slots, the later one (as repair keeps it).
      Place place{n, header.link, query_.mark(LinesOfRecord(record)) != 0};
      if (test_remarks && !place.marked && header.link != 0) {
        memo_.ReadRemark(header.link, storage::kRemarkLength, &remark);
        place.remark_tested = true;
        place.remark_holds = query_.remark_test(remark);
      }
      keep(static_cast<std::size_t>(date - query_.range.first), place);
    }
  }

  // False when a record is no longer where the first pass found it.
  bool VisitDays(DayVisitor& visitor) {
    storage::SlotHeader header;
    storage::RecordBytes record;
    MarkedDay marked;
    for (std::size_t i = 0; i < places_.size(); ++i) {
      const Place& place = places_[i];
      if (place.slot == 0) continue;
      if (!place.marked && (!query_.remarks || place.link == 0)) continue;
      if (!place.marked && query_.remark_test) {
        // A change of the remark since the first pass shows in the header
        // at the end of the reading.
        if (!place.remark_tested) {
          memo_.ReadRemark(place.link, storage::kRemarkLength, &remark_);
          if (!query_.remark_test(remark_)) continue;
        } else if (!place.remark_holds) {
          continue;
        }
      }
      const std::int32_t date = query_.range.first + static_cast<std::int32_t>(i);
      if (!data_.ReadSlot(places_[i].slot, &header, &record) ||
          DateOfRecord(record.data()) != date) {
        return false;
      }
      const DayLines lines = LinesOfRecord(record.data());
      marked.marked = query_.mark(lines);
      const bool remark = query_.remarks && header.link != 0;
      if (marked.marked == 0 && !remark) continue;
      Day& day = marked.day;
      day.date = date;
      for (int k = 0; k < storage::kSlotsPerDay; ++k) day.lines[k].assign(lines[k]);
      day.am = record[storage::record::kAm];
      day.pm = record[storage::record::kPm];
      if (remark) {
        memo_.ReadRemark(header.link, storage::kRemarkLength, &day.remark);
        // The remark's blocks may have been freed and taken by another save
        // since the slot was read (saves in the same hundredth of a second
        // leave the header's stamp as it was): the slot must still be as it
        // was read, or the remark may not be the one it linked.
        storage::SlotHeader again;
        if (!data_.ReadSlot(places_[i].slot, &again, &check_) || again.link != header.link ||
            again.status != header.status || check_ != record) {
          return false;
        }
      } else {
        day.remark.assign(storage::kRemarkLength, ' ');
      }
      visitor.Visit(marked);
    }
    return true;
  }

  platform::FileServices& files_;
  const std::string& directory_;
  const storage::JournalNames& names_;
  const DayQuery& query_;
  quendaro::ThrowingFatalStop fatal_;
  platform::FixedClock clock_;  // stamps nothing: these files are only read
  storage::DataFile data_;
  storage::MemoFile memo_;
  storage::KeyFile key_;
  std::vector<Place> places_;
  storage::RecordBytes check_;
  std::string remark_;
};

std::string DamageText(const quendaro::FatalError& error) {
  std::string text = error.context + " cannot be read: " + std::to_string(error.code) + " " +
                     std::string(quendaro::ErrorText(error.code));
  return text + "; 'quendaro-files check' lists the damage";
}

}  // namespace

std::string ReadDays(platform::FileServices& files, const std::string& directory,
                     const DayQuery& query, DayVisitor& visitor, bool* busy) {
  bool unused = false;
  if (busy == nullptr) busy = &unused;
  *busy = false;
  std::string damage;
  const storage::JournalNames names = storage::FileSetNames(files, directory);
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt > 1) {
      if (!visitor.Forget()) {
        *busy = true;
        return "the calendar saved a day while it was being read; what was shown may mix the "
               "day before and after the save: run again";
      }
      std::this_thread::sleep_for(kPause);
    }
    // Each reading begins when no save is under way (one that is, is waited
    // for): it can then meet only a save that begins after it, which the
    // end of the reading sees.
    if (std::string goes_on = AwaitSave(files, names); !goes_on.empty()) {
      *busy = true;
      return goes_on;
    }
    bool changed = false;
    try {
      Attempt reading(files, directory, names, query);
      const std::string error = reading.Run(visitor, &changed);
      if (!error.empty()) return error;
      if (!changed) return "";
    } catch (const quendaro::FatalStopped& stop) {
      // Damage, or a save met half done: read again, and report it only
      // when it stays.
      damage = DamageText(stop.error);
    }
  }
  if (!damage.empty()) return damage;
  *busy = true;
  return "the calendar kept saving while the days were read; run again";
}

std::uint64_t FilledLines(const DayLines& lines) {
  std::uint64_t marked = 0;
  for (int i = 0; i < storage::kSlotsPerDay; ++i) {
    if (!BlankLine(lines[i])) marked |= std::uint64_t{1} << i;
  }
  return marked;
}

DayLines LinesOf(const Day& day) {
  DayLines lines;
  for (int i = 0; i < storage::kSlotsPerDay; ++i) lines[i] = day.lines[i];
  return lines;
}

}  // namespace tools
