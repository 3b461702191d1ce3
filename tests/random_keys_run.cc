#include "tests/random_keys_run.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <optional>
#include <random>
#include <stdexcept>

#include "keyboard/keystroke.h"
#include "platform/files/cached_file_services.h"
#include "platform/files/fault_injecting_file_services.h"
#include "platform/files/file_services_posix.h"
#include "platform/headless.h"
#include "platform/help_file.h"
#include "platform/program_exit.h"
#include "screen/key_codes.h"
#include "shell/halt_report.h"
#include "shell/program/program.h"
#include "shell/run_end.h"
#include "tests/random_keys_days.h"
#include "tests/random_keys_frames.h"
#include "tests/reliability_support.h"

namespace random_keys {

namespace key = screen::key;

namespace {

// A program that goes on asking for keys this long after the keyboard is
// gone is caught in a loop.
constexpr int kReadsPastEndAllowed = 1000;
// The keys shown with a failure, to find the place again.
constexpr std::size_t kHistoryLength = 24;

struct StuckProgram : std::runtime_error {
  StuckProgram()
      : std::runtime_error("the program keeps reading keys after the keyboard is gone") {}
};

class CountingSpeaker : public platform::Speaker {
 public:
  void Tone(int, int) override { ++tones; }
  long tones = 0;
};

class CountingPrinter : public platform::Printer {
 public:
  void Send(std::string_view) override { ++jobs; }
  int jobs = 0;
};

// Every frame: the cursor within the screen, the border a colour.
class CheckingDisplay : public platform::Display {
 public:
  explicit CheckingDisplay(std::vector<std::string>& failures) : failures_(failures) {}
  void Present(const platform::CellBuffer& screen) override {
    ++frames;
    const platform::Cursor& cursor = screen.cursor;
    if (cursor.row < 1 || cursor.row > platform::kRows || cursor.col < 1 ||
        cursor.col > platform::kCols) {
      Fail("cursor at row " + std::to_string(cursor.row) + ", column " +
           std::to_string(cursor.col));
    }
    if (screen.border_colour < 0 || screen.border_colour > 15) {
      Fail("border colour " + std::to_string(screen.border_colour));
    }
  }
  long frames = 0;

 private:
  void Fail(const std::string& what) {
    if (failures_.size() < 20) failures_.push_back("frame " + std::to_string(frames) + ": " + what);
  }
  std::vector<std::string>& failures_;
};

// The year in the calendar's title, down column 80 ("DECEMBER 2026"); 0
// when there is none.
int YearShown(const platform::CellBuffer& screen) {
  std::string title;
  for (int row = 1; row <= platform::kRows; ++row) {
    title += static_cast<char>(screen.at(row, 80).ch);
  }
  const std::size_t digits = title.find_first_of("0123456789");
  if (digits == std::string::npos || title.size() < digits + 4) return 0;
  return std::atoi(title.substr(digits, 4).c_str());
}

// The user: draws each key for the screen the program shows, and checks the
// file set whenever the last key made the program write.
class RandomUser : public platform::KeySource {
 public:
  RandomUser(const Options& options, std::mt19937& random, Figures& figures,
             std::vector<std::string>& failures, const std::string& directory)
      : options_(options),
        random_(random),
        mix_(random),
        figures_(figures),
        failures_(failures),
        directory_(directory) {}

  // Each start of the program: its screen and disk.
  void Attach(const platform::CellBuffer* screen, platform::FaultInjectingFileServices* files,
              platform::FixedClock* clock) {
    screen_ = screen;
    files_ = files;
    clock_ = clock;
    first_read_ = true;
    reads_past_end_ = 0;
    overlay_ = false;
    fixed_cells_.Reset();
  }

  int ReadKey() override {
    AfterLastKey();
    if (!failures_.empty() || figures_.keys >= options_.keys) {
      if (++reads_past_end_ > kReadsPastEndAllowed) throw StuckProgram();
      return platform::kEndOfInput;
    }
    // A help window or message takes the next key whatever it is; the screen
    // under it is the one the key was drawn for.
    const bool covered = overlay_;
    const Screen screen = covered ? shown_ : ScreenOf(*screen_);
    if (screen == Screen::kDaySheet && shown_ == Screen::kCalendar && !covered) ++figures_.sheets;
    if (screen == Screen::kStopBox) Fail("the stop box is shown: " + screen_->RowText(13));
    if (!covered) {
      if (const std::optional<std::string> changed = fixed_cells_.Check(screen, *screen_)) {
        Fail("a cell that never changes did: " + *changed);
      }
      if (screen == Screen::kCalendar) {
        if (const std::optional<std::string> wrong = CheckMarkers(*screen_, days_)) Fail(*wrong);
      }
    }
    shown_ = screen;

    // Time goes by while the user looks at the calendar, so that each day
    // sheet may start its cursor at another time of day.
    if (screen == Screen::kCalendar) {
      clock_->Set(LaterToday(clock_->Now()));
      const int year = YearShown(*screen_);
      if (year < 1801 || year > 2099) ++figures_.keys_beyond_range;
    }

    const int code = mix_.Next(screen);
    ++figures_.keys;
    ++figures_.by_screen[screen];
    history_.push_back(std::to_string(code) + " on the " + std::string(ScreenName(screen)));
    if (history_.size() > kHistoryLength) history_.pop_front();
    if (!keyboard::KeystrokeOf(code)) {
      // The keyboard drops it: the program never sees it.
      ++figures_.stray_codes;
      return code;
    }
    overlay_ = false;
    const bool editing = screen == Screen::kCalendar || screen == Screen::kDaySheet;
    if (editing && !covered && (code == key::F(1) || code == key::ShiftF(1))) overlay_ = true;
    if (screen == Screen::kDaySheet && !covered && code == key::kCtrlEnter) {
      pending_ = ReadSheet(*screen_);
    }
    return code;
  }

  // At the end of each run: a save that the last key made, then every day.
  void AfterRun() {
    AfterLastKey();
    pending_.reset();
    Check(true, 0, "at the end of the run");
  }

  const SavedDays& days() const { return days_; }

  void Fail(const std::string& what) {
    if (!failures_.empty()) return;
    std::string text = "after key " + std::to_string(figures_.keys) + ": " + what +
                       "\n  the last keys, oldest first:";
    for (const std::string& key : history_) text += "\n    " + key;
    failures_.push_back(text);
  }

 private:
  long Writes() const {
    using platform::FileCall;
    return files_->calls(FileCall::kWriteAt) + files_->calls(FileCall::kCreate) +
           files_->calls(FileCall::kDelete);
  }

  void AfterLastKey() {
    const long writes = Writes();
    if (first_read_) {
      // What the start-up wrote (a new file set, a rebuilt key) is no save.
      first_read_ = false;
      writes_seen_ = writes;
      Check(true, 0, "at the start");
      return;
    }
    const bool wrote = writes != writes_seen_;
    writes_seen_ = writes;
    if (wrote && !pending_) Fail("the file set was written without Ctrl-Enter on the day sheet");
    if (!wrote && pending_) Fail("Ctrl-Enter on the day sheet wrote nothing");
    if (!wrote || !pending_) {
      pending_.reset();
      return;
    }
    const SheetDay saved = *pending_;
    pending_.reset();
    if (saved.date == 0) Fail("the day sheet's date field cannot be read");
    days_[saved.date] = saved;
    ++figures_.saves;
    const bool all = figures_.saves % options_.full_check_every == 0;
    Check(all, saved.date, "after the save of day " + std::to_string(saved.date));
    if (ScreenOf(*screen_) != Screen::kCalendar) Fail("the calendar is not back after a save");
  }

  void Check(bool all, std::int32_t date, const std::string& when) {
    if (!failures_.empty()) return;
    const std::vector<std::string> problems = CheckFileSet(directory_, days_, all, date);
    ++figures_.file_checks;
    figures_.days_read_back += all ? static_cast<long>(days_.size()) : 1;
    if (problems.empty()) return;
    std::string text = when + ", the file set is not as saved:";
    for (std::size_t i = 0; i < problems.size() && i < 8; ++i) text += "\n    " + problems[i];
    Fail(text);
  }

  const Options& options_;
  std::mt19937& random_;
  KeyMix mix_;
  Figures& figures_;
  std::vector<std::string>& failures_;
  const std::string& directory_;
  platform::LocalDateTime LaterToday(platform::LocalDateTime now) {
    auto pick = [&](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random_);
    };
    now.hour = pick(0, 23);
    now.minute = pick(0, 59);
    now.second = pick(0, 59);
    now.hundredths = pick(0, 99);
    return now;
  }

  const platform::CellBuffer* screen_ = nullptr;
  platform::FaultInjectingFileServices* files_ = nullptr;
  platform::FixedClock* clock_ = nullptr;

  bool first_read_ = true;
  int reads_past_end_ = 0;
  bool overlay_ = false;
  Screen shown_ = Screen::kOther;
  long writes_seen_ = 0;
  std::optional<SheetDay> pending_;  // the sheet as Ctrl-Enter found it
  FixedCells fixed_cells_;
  SavedDays days_;
  std::deque<std::string> history_;
};

// Today for a run: mostly near our own time, sometimes anywhere in the
// calendar's range, ends included.
platform::LocalDateTime RandomToday(std::mt19937& random) {
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  platform::LocalDateTime now;
  const int where = pick(0, 9);
  now.year = where < 7    ? pick(1990, 2035)
             : where == 7 ? pick(1801, 1802)
             : where == 8 ? pick(2098, 2099)
                          : pick(1801, 2099);
  now.month = pick(1, 12);
  now.day = pick(1, 28);
  now.hour = pick(0, 23);
  now.minute = pick(0, 59);
  now.second = pick(0, 59);
  now.hundredths = pick(0, 99);
  return now;
}

}  // namespace

Outcome RunRandomKeys(const Options& options) {
  const auto started = std::chrono::steady_clock::now();
  Outcome outcome;
  Figures& figures = outcome.figures;
  std::vector<std::string>& failures = outcome.failures;
  std::mt19937 random(options.seed);
  const std::string directory = reliability::MakeTempDirectory("random_keys");
  RandomUser user(options, random, figures, failures, directory);
  platform::InMemoryHelpFiles help_files;
  if (!options.help_file.empty()) help_files.files["QUENDARO.HLP"] = options.help_file;
  CountingSpeaker speaker;
  CountingPrinter printer;
  long frames = 0;

  while (figures.keys < options.keys && failures.empty()) {
    platform::CellBuffer screen;
    CheckingDisplay display(failures);
    platform::FixedClock clock(RandomToday(random));
    // The disk as the real program has it: the page cache over POSIX files;
    // the outer layer only counts the program's calls.
    platform::PosixFileServices disk;
    platform::CachedFileServices cache(disk);
    platform::FaultInjectingFileServices files(cache);
    platform::RecordingProgramExit exit;
    quendaro::RunEnd run_end;
    quendaro::HaltReport halt(screen, display, user, clock, run_end, exit);
    user.Attach(&screen, &files, &clock);
    ++figures.starts;
    try {
      program::Program program({screen, display, user, speaker, clock, printer, files, help_files},
                               {halt, run_end, exit}, directory);
      program.Run();
    } catch (const platform::ProgramExited& exited) {
      if (exited.status != 0) {
        user.Fail("the program ended with status " + std::to_string(exited.status));
      }
    } catch (const StuckProgram& stuck) {
      user.Fail(stuck.what());
    }
    if (!exit.standard_error.empty()) user.Fail("halt report:\n" + exit.standard_error);
    frames += display.frames;
    user.AfterRun();
  }

  figures.days = static_cast<int>(user.days().size());
  figures.tones = speaker.tones;
  figures.prints = printer.jobs;
  figures.frames = frames;
  reliability::RemoveDirectory(directory);
  figures.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return outcome;
}

}  // namespace random_keys
