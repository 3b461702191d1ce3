// sync_convergence: random edits on both sides of a sync, random kills of
// the sync, then one clean sync, round after round; after each, both sides
// must agree with what was edited (nothing stale, lost or duplicated, no
// conflict where each side edited only its own items, no temporary file
// left) and a further sync must find nothing to do.
//
//   sync_convergence [--rounds N] [--seed S] [--verbose]   (ctest: a few rounds)
//
// The days are edited as the calendar saves them, the vdir as a phone's
// sync client writes it (each file to a new name, then renamed). The days'
// own items live in the morning half hours and the remarks, the vdir's in
// the afternoon, so that no real conflict can arise. A sync is killed
// either at a random moment (the real binary, SIGKILL after a random
// delay) or after a chosen step on disk (in a child process, through the
// sync's step hook), and the next edits come before the next sync.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/files/directory_files.h"
#include "tools/files/set/day_spans.h"
#include "tools/files/set/files_testing.h"
#include "tools/files/sync/sync_command.h"
#include "tools/files/sync/sync_plan.h"
#include "tools/files/sync/vdir_item.h"

namespace {

namespace fs = std::filesystem;
using tools::Day;

constexpr int kDays = 3;
// Near the day the syncs run (the test clock's), where series are shown;
// the last day of one of the planner's chunks of days and the first two of
// the next, so that items moved from day to day cross from one to the
// other.
const std::int32_t kFirstDay = tools::NextSyncChunk(quendaro::DAYNUM_OF(3, 1, 1990)) - 1;

// An item as both sides should hold it.
struct Value {
  std::int32_t date = 0;
  int slot = 0;   // 1-48, 0 for the remark
  int count = 0;  // 0 for the remark
  std::string text;
  bool operator<(const Value& o) const {
    return std::tie(date, slot, count, text) < std::tie(o.date, o.slot, o.count, o.text);
  }
  bool operator==(const Value& o) const = default;
  std::string Shown() const {
    return std::to_string(date) + "/" + std::to_string(slot) + "+" + std::to_string(count) + " " +
           text;
  }
};

struct Figures {
  int rounds = 0, syncs = 0, kills = 0;
  int stale = 0, lost = 0, duplicated = 0, false_conflicts = 0, leftovers = 0, unquiet = 0;
  int failed_syncs = 0;
};

class World {
 public:
  World(std::mt19937& random, const std::string& root)
      : random_(random), set_(root + "/set"), vdir_(root + "/vdir") {
    fs::create_directories(set_);
    fs::create_directories(vdir_);
  }

  bool verbose = false;

  // One edit of the days, on an item of their own.
  void EditHere() {
    EditHereOnly();
    if (verbose) {
      std::string all;
      for (const Value& v : local_) all += " [" + v.Shown() + "]";
      std::fprintf(stderr, "here:%s\n", all.c_str());
    }
  }
  void EditThere() {
    EditThereOnly();
    if (verbose) {
      std::string all;
      for (const auto& [uid, v] : remote_) all += " [" + v.Shown() + "]";
      std::fprintf(stderr, "there:%s\n", all.c_str());
    }
  }

 private:
  void EditHereOnly() {
    std::vector<Value*> mine;
    for (Value& v : local_) mine.push_back(&v);
    const int what = Pick(mine.empty() ? 1 : 5);
    if (what == 0) {
      Value v;
      v.date = kFirstDay + Pick(kDays);
      if (Pick(6) == 0 && !RemarkTaken(v.date)) {
        v.slot = 0;
        v.text = "Note " + std::to_string(++made_);
      } else {
        v.count = 1 + Pick(2);
        v.slot = FreeSlot(v.date, v.count, 1, 24);
        if (v.slot == 0) return;
        v.text = "L" + std::to_string(++made_);
      }
      local_.push_back(v);
    } else {
      Value& v = *mine[Pick(static_cast<int>(mine.size()))];
      if (what == 1 || what == 2) {
        v.text += "x";
        if (v.text.size() > 15) v.text = "L" + std::to_string(++made_);
      } else if (what == 3 && v.slot != 0) {
        const Value old = v;
        v.slot = 0;
        const int slot = FreeSlot(old.date, old.count, 1, 24, &old);
        v.slot = slot == 0 ? old.slot : slot;
      } else {
        local_.erase(local_.begin() + (&v - local_.data()));
      }
    }
    WriteDays();
  }

  // One edit of the vdir, on an item of its own.
  void EditThereOnly() {
    const int what = Pick(remote_.empty() ? 1 : 6);
    if (what == 0) {
      Value v;
      v.date = kFirstDay + Pick(kDays);
      v.count = 1 + Pick(2);
      v.slot = FreeSlot(v.date, v.count, 25, 48);
      if (v.slot == 0) return;
      v.text = "R" + std::to_string(++made_);
      const std::string uid = "phone-" + std::to_string(made_) + "@example.org";
      remote_[uid] = v;
      series_[uid] = Pick(4) == 0;
      WriteFile(uid);
      return;
    }
    auto at = remote_.begin();
    std::advance(at, Pick(static_cast<int>(remote_.size())));
    Value& v = at->second;
    if (what <= 2) {
      v.text += "y";
      if (v.text.size() > 15) v.text = "R" + std::to_string(++made_);
    } else if (what == 3 || what == 4) {
      const Value old = v;
      v.slot = 0;
      v.date = kFirstDay + Pick(kDays);
      const int slot = FreeSlot(v.date, old.count, 25, 48, &old);
      if (slot == 0) {
        v = old;
      } else {
        v.slot = slot;
      }
    } else {
      fs::remove(vdir_ + "/" + FileOf(at->first));
      series_.erase(at->first);
      remote_.erase(at);
      return;
    }
    WriteFile(at->first);
  }

 public:
  // A sync killed somewhere; false when it ended before the kill.
  bool KilledSync(const char* binary) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    const bool aimed = Pick(2) == 0;
    const int steps = 1 + Pick(8);
    const int delay_us = Pick(4000);
    if (child == 0) {
      if (aimed) {
        platform::PosixFileServices files;
        platform::FixedClock clock(tools::testing::TestMoment());
        tools::Output out;
        int done = 0;
        tools::RunSync(files, set_, clock, vdir_, tools::Prefer::kBoth, false, &out,
                       [&](const char*) {
                         if (++done == steps) ::raise(SIGKILL);
                       });
        ::_exit(0);
      }
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(binary, "quendaro-files", "-C", set_.c_str(), "sync", vdir_.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (!aimed) {
      ::usleep(static_cast<useconds_t>(delay_us));
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (verbose) {
      std::fprintf(stderr, "sync %s %d: %s\n", aimed ? "killed after step" : "killed after us",
                   aimed ? steps : delay_us, WIFSIGNALED(status) ? "killed" : "ended");
    }
    return WIFSIGNALED(status);
  }

  // A whole sync: its output.
  tools::Output Sync(int* status) {
    platform::PosixFileServices files;
    platform::FixedClock clock(tools::testing::TestMoment());
    tools::Output out;
    *status = tools::RunSync(files, set_, clock, vdir_, tools::Prefer::kBoth, false, &out);
    return out;
  }

  // The checks after a clean sync; counts what is wrong into `f`, and says it.
  void Check(Figures* f, int round) {
    std::multiset<Value> expected;
    for (const Value& v : local_) expected.insert(v);
    for (const auto& [uid, v] : remote_) expected.insert(v);
    const std::multiset<Value> days = DaysHold();
    std::multiset<Value> files;
    for (const auto& entry : fs::directory_iterator(vdir_)) {
      const std::string name = entry.path().filename();
      if (name.size() < 4 || name.substr(name.size() - 4) != ".ics") {
        ++f->leftovers;
        Say(round, "left in the vdir: " + name);
        continue;
      }
      tools::VdirEvent event;
      std::string why;
      if (!tools::ReadVdirItem(tools::testing::ReadText(entry.path()), &event, &why)) {
        Say(round, name + ": " + why);
        ++f->stale;
        continue;
      }
      std::string text = event.text;
      if (text.size() > 17 && event.first_slot != 0) text.resize(17);
      files.insert({event.date, event.first_slot, event.slot_count, text});
    }
    for (const auto& entry : fs::directory_iterator(set_)) {
      const std::string name = entry.path().filename();
      if (name.rfind("QUENDARO.SYN.", 0) == 0 || name == "QUENDARO.SYI" ||
          name.rfind(".quendaro-new", 0) == 0) {
        ++f->leftovers;
        Say(round, "left beside the set: " + name);
      }
    }
    Compare("the days", days, expected, f, round);
    Compare("the vdir", files, expected, f, round);
  }

 private:
  int Pick(int n) { return n <= 1 ? 0 : static_cast<int>(random_() % static_cast<unsigned>(n)); }

  bool RemarkTaken(std::int32_t date) const {
    for (const Value& v : local_) {
      if (v.date == date && v.slot == 0) return true;
    }
    return false;
  }

  // A first half hour in [low, high] where `count` half hours are free on
  // `date`, with a free half hour on either side (so that no two items of
  // one side touch); 0 when there is none. `ignore`: an item moving.
  int FreeSlot(std::int32_t date, int count, int low, int high, const Value* ignore = nullptr) {
    std::vector<bool> busy(50, false);
    const auto mark = [&](const Value& v) {
      if (v.date != date || v.slot == 0 || (ignore && v == *ignore)) return;
      for (int s = v.slot - 1; s <= v.slot + v.count; ++s) busy[s] = true;
    };
    for (const Value& v : local_) mark(v);
    for (const auto& [uid, v] : remote_) mark(v);
    std::vector<int> free;
    for (int s = low; s + count - 1 <= high; ++s) {
      bool ok = true;
      for (int k = s; k < s + count; ++k) ok = ok && !busy[k];
      if (ok) free.push_back(s);
    }
    return free.empty() ? 0 : free[Pick(static_cast<int>(free.size()))];
  }

  // The days as the calendar saves them: the local items put in, what the
  // days hold of the vdir's items kept as it is.
  void WriteDays() {
    std::vector<Day> days;
    for (int d = 0; d < kDays; ++d) {
      const std::int32_t date = kFirstDay + d;
      const std::optional<Day> stored = tools::testing::LookUp(set_, date);
      Day day = stored ? *stored : tools::BlankDay(date);
      for (int s = 1; s <= 24; ++s) day.lines[s - 1] = tools::testing::Line("");
      day.remark = tools::testing::RemarkOf("");
      for (const Value& v : local_) {
        if (v.date != date) continue;
        if (v.slot == 0) {
          day.remark = tools::testing::RemarkOf(v.text);
        } else {
          for (int s = v.slot; s < v.slot + v.count; ++s) {
            day.lines[s - 1] = tools::testing::Line(v.text);
          }
        }
      }
      day.am = tools::CountMorning(day);
      day.pm = tools::CountAfternoon(day);
      days.push_back(day);
    }
    tools::testing::SaveDays(set_, days);
  }

  std::string FileOf(const std::string& uid) const { return uid.substr(0, uid.find('@')) + ".ics"; }

  void WriteFile(const std::string& uid) {
    const Value& v = remote_.at(uid);
    const auto stamp = [&](int minutes) {
      char text[32];
      std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d00", quendaro::YEAR_OF(v.date),
                    quendaro::MONTH_OF(v.date), quendaro::DAY_OF(v.date), minutes / 60,
                    minutes % 60);
      return std::string(text);
    };
    const int begin = (v.slot - 1) * 30;
    std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:" +
                      uid + "\r\nDTSTAMP:20300101T000000Z\r\nDTSTART:" + stamp(begin) +
                      "\r\nDTEND:" + stamp(begin + 30 * v.count) + "\r\nSUMMARY:" + v.text +
                      "\r\nLOCATION:Hall\r\nX-PHONE:" + std::to_string(made_) + "\r\n";
    if (series_[uid]) ics += "RRULE:FREQ=WEEKLY;COUNT=3\r\n";
    ics += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    platform::ReplaceInDirectory(vdir_, FileOf(uid), ics);
  }

  std::multiset<Value> DaysHold() const {
    std::multiset<Value> held;
    for (int d = 0; d < kDays; ++d) {
      const std::optional<Day> day = tools::testing::LookUp(set_, kFirstDay + d);
      if (!day) continue;
      tools::DayLines lines;
      for (int i = 0; i < 48; ++i) lines[i] = day->lines[i];
      for (const tools::Span& span : tools::SpansOf(lines)) {
        held.insert({day->date, span.first_slot, span.slot_count, span.text});
      }
      std::string remark = day->remark;
      remark.erase(remark.find_last_not_of(' ') + 1);
      if (!remark.empty()) held.insert({day->date, 0, 0, remark});
    }
    return held;
  }

  void Compare(const std::string& side, const std::multiset<Value>& got,
               const std::multiset<Value>& expected, Figures* f, int round) {
    for (const Value& v : expected) {
      if (got.count(v) < expected.count(v)) {
        // An item of the same text elsewhere is stale; none at all is lost.
        bool moved = false;
        for (const Value& g : got) moved = moved || g.text == v.text;
        ++(moved ? f->stale : f->lost);
        Say(round, side + (moved ? " hold a stale " : " lost ") + v.Shown());
      }
    }
    for (const Value& g : got) {
      if (expected.count(g) < got.count(g)) {
        const bool conflict = g.text.find("[sync") != std::string::npos;
        ++(conflict ? f->false_conflicts : f->duplicated);
        Say(round, side + " hold " + (conflict ? "a conflict " : "an extra ") + g.Shown());
      }
    }
  }

  static void Say(int round, const std::string& what) {
    std::fprintf(stderr, "round %d: %s\n", round, what.c_str());
  }

  std::mt19937& random_;
  std::string set_, vdir_;
  std::vector<Value> local_;
  std::map<std::string, Value> remote_;
  std::map<std::string, bool> series_;
  int made_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20;
  unsigned seed = 1;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--verbose") verbose = true;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (flag == "--seed") seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
  }
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  std::mt19937 random(seed);
  tools::testing::ScratchDirectory scratch;
  World world(random, scratch.path());
  world.verbose = verbose;
  Figures f;
  for (int round = 1; round <= rounds; ++round) {
    ++f.rounds;
    const int killed_syncs = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < killed_syncs; ++k) {
      for (int e = static_cast<int>(random() % 4); e > 0; --e) world.EditHere();
      for (int e = static_cast<int>(random() % 4); e > 0; --e) world.EditThere();
      f.kills += world.KilledSync(QUENDARO_FILES_BINARY) ? 1 : 0;
      ++f.syncs;
    }
    int status = 0;
    tools::Output out = world.Sync(&status);
    ++f.syncs;
    if (verbose) std::fprintf(stderr, "round %d, the clean sync:\n%s%s", round, out.out.c_str(), out.err.c_str());
    if (status == tools::kExitError) {
      ++f.failed_syncs;
      std::fprintf(stderr, "round %d: the clean sync failed: %s", round, out.err.c_str());
    }
    if (out.out.find(" 0 conflicts") == std::string::npos) ++f.false_conflicts;
    world.Check(&f, round);
    out = world.Sync(&status);
    if (out.out.find(": 0 days saved, 0 files written, 0 removed") == std::string::npos) {
      ++f.unquiet;
      std::fprintf(stderr, "round %d: the sync after the clean one still works: %s", round,
                   out.out.c_str());
    }
  }
  std::printf(
      "seed %u: %d rounds, %d syncs, %d killed; stale %d, lost %d, duplicated %d, false "
      "conflicts %d, left over %d, syncs with work after the clean one %d, failed syncs %d\n",
      seed, f.rounds, f.syncs, f.kills, f.stale, f.lost, f.duplicated, f.false_conflicts,
      f.leftovers, f.unquiet, f.failed_syncs);
  const int wrong = f.stale + f.lost + f.duplicated + f.false_conflicts + f.leftovers +
                    f.unquiet + f.failed_syncs;
  return wrong == 0 ? 0 : 1;
}
