#pragma once
// A random user at the keyboard of the whole program: the real procedures,
// engine and storage, headless, over a file set in a directory of its own,
// through the page cache over POSIX files as in the real program.
// Each key is drawn for the screen the program shows when it asks for one
// (random_keys_mix.h); when the program ends before the keys are used up it
// is started again, as the user would, with a new today.
//
// Checked while it runs:
//   - after every save (a Ctrl-Enter on the day sheet that is followed by
//     writes to the file set), the file set against the days saved so far:
//     the key checker, one record slot per day, the saved day read back as
//     the sheet showed it; every day read back every `full_check_every`
//     saves, at each start and at each end of the program;
//   - no write without a save key, no save key without writes, the calendar
//     back after each save, no halt report, no stop box;
//   - the cursor inside 25 x 80 and the border colour 0-15 on every frame;
//   - the frames, lines, labels and legends of the calendar and the day sheet
//     as first drawn, whenever no help window covers them (random_keys_frames.h);
//   - the calendar's markers of every day shown against the days saved;
//   - the program stops asking for keys soon after the keyboard is gone.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/random_keys_mix.h"

namespace random_keys {

struct Options {
  std::uint32_t seed = 1;
  long keys = 100000;
  int full_check_every = 50;
  std::string help_file;  // the help file's text, when there is one
};

struct Figures {
  long keys = 0;                    // keys the program read
  std::map<Screen, long> by_screen;  // and on which screen
  long stray_codes = 0;             // codes outside the key table among them
  long keys_beyond_range = 0;       // calendar keys on a month outside 1801-2099
  int starts = 0;                   // runs of the program
  int sheets = 0;                   // day sheets opened
  int saves = 0;                    // saves checked
  int days = 0;                     // distinct days on file at the end
  long file_checks = 0;             // checks of the whole file set
  long days_read_back = 0;          // days looked up and compared
  long tones = 0;
  int prints = 0;
  long frames = 0;
  double seconds = 0;
};

struct Outcome {
  Figures figures;
  std::vector<std::string> failures;  // empty when every check held
};

Outcome RunRandomKeys(const Options& options);

}  // namespace random_keys
