#pragma once
// The days from the shell: agenda, search and remind. Each reads the set as
// check does (for reading only, without a lock, while the calendar may be
// open; never a save half done, see day_reading.h), writes its results to a
// Results and what went wrong to `err`, and returns the exit status:
//
//   agenda  0 shown (also when the days are empty), 2 usage or file error
//   search  0 something found, 1 nothing found, 2 usage or file error
//   remind  0 something starts within the window, 1 nothing does, 2 error

#include <functional>
#include <string>

#include "platform/devices.h"
#include "platform/files/file_services.h"
#include "tools/files/command_line.h"
#include "tools/files/set/day_reading.h"

namespace tools {

// What a command prints, passed on in pieces when it grows long (so that
// memory stays bounded however much is printed), else kept whole.
class Results {
 public:
  explicit Results(std::function<void(const std::string&)> pass_on = {})
      : pass_on_(std::move(pass_on)) {}
  void Add(const std::string& text);
  // Passes on what is kept (at the end of a command).
  void Finish();
  // Drops what was added, when none of it was passed on yet.
  bool Forget();
  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty() && !passed_on_; }

 private:
  std::function<void(const std::string&)> pass_on_;
  std::string text_;
  bool passed_on_ = false;
};

// How the day commands print: for people (with colours when `colour`) or
// with an event format.
struct Printing {
  bool colour = false;
  DayPath path = DayPath::kChoose;  // tests compare the two ways through the files
};

int RunAgenda(platform::FileServices& files, platform::Clock& clock, const Options& options,
              const Printing& printing, Results* results, std::string* err);
int RunSearch(platform::FileServices& files, platform::Clock& clock, const Options& options,
              const Printing& printing, Results* results, std::string* err);
int RunRemind(platform::FileServices& files, platform::Clock& clock, const Options& options,
              const Printing& printing, Results* results, std::string* err);

// The range of --from, --to and --days (date_words.h reads each date), from
// the defaults: a default of one day is the day (or month) of --from alone.
// False with a line in `err` for a date that is none or a range that runs
// backwards. Export takes its range the same way.
bool DayRangeOf(const Options& options, std::int32_t today, std::int32_t default_first,
                std::int32_t default_last, DayRange* range, std::string* err);

}  // namespace tools
