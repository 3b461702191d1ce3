// random_keys: a random user at the keyboard of the whole program, headless,
// over a file set in a temporary directory (see random_keys_run.h).
//
//   random_keys [--keys N] [--seed S] [--full-check-every N]
//
// The seed is drawn when not given (or taken from QUENDARO_RANDOM_KEYS_SEED)
// and always printed, so that a failing run can be replayed exactly. The help
// file QUENDARO.HLP is taken from QUENDARO_SOURCE_DIR when that is set.
// Exit status 0 when every check held, 1 on a failure, 2 on a bad argument.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "tests/random_keys_run.h"

namespace {

bool ParseNumber(const char* text, long* value) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < 0) return false;
  *value = n;
  return true;
}

std::string ReadHelpFile() {
  const char* source = std::getenv("QUENDARO_SOURCE_DIR");
  if (source == nullptr) return "";
  std::ifstream in(std::string(source) + "/QUENDARO.HLP", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  random_keys::Options options;
  long seed = -1;
  if (const char* from_env = std::getenv("QUENDARO_RANDOM_KEYS_SEED")) {
    if (!ParseNumber(from_env, &seed)) {
      std::fprintf(stderr, "QUENDARO_RANDOM_KEYS_SEED is not a number: %s\n", from_env);
      return 2;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    long value = 0;
    if (i + 1 >= argc || !ParseNumber(argv[i + 1], &value)) {
      std::fprintf(stderr, "usage: random_keys [--keys N] [--seed S] [--full-check-every N]\n");
      return 2;
    }
    ++i;
    if (flag == "--keys") {
      options.keys = value;
    } else if (flag == "--seed") {
      seed = value;
    } else if (flag == "--full-check-every" && value > 0) {
      options.full_check_every = static_cast<int>(value);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i - 1]);
      return 2;
    }
  }
  options.seed = seed >= 0 ? static_cast<std::uint32_t>(seed) : std::random_device{}();
  options.help_file = ReadHelpFile();
  std::printf("random_keys: seed %u (replay: --seed %u or QUENDARO_RANDOM_KEYS_SEED=%u), %ld keys,"
              " help file %s\n",
              options.seed, options.seed, options.seed, options.keys,
              options.help_file.empty() ? "absent" : "present");
  std::fflush(stdout);

  const random_keys::Outcome outcome = random_keys::RunRandomKeys(options);
  const random_keys::Figures& f = outcome.figures;
  std::printf("keys %ld (", f.keys);
  const char* separator = "";
  for (const auto& [screen, count] : f.by_screen) {
    std::printf("%s%s %ld", separator, std::string(random_keys::ScreenName(screen)).c_str(), count);
    separator = ", ";
  }
  std::printf("), codes outside the key table %ld, calendar keys beyond 1801-2099 %ld\n",
              f.stray_codes, f.keys_beyond_range);
  std::printf("program starts %d, day sheets opened %d, saves checked %d, days on file %d\n",
              f.starts, f.sheets, f.saves, f.days);
  std::printf("file set checks %ld, days read back %ld, tones %ld, prints %d, frames %ld\n",
              f.file_checks, f.days_read_back, f.tones, f.prints, f.frames);
  std::printf("%.1f s, %.0f keys per second\n", f.seconds, f.seconds > 0 ? f.keys / f.seconds : 0);
  if (outcome.failures.empty()) {
    std::printf("every check held\n");
    return 0;
  }
  for (const std::string& failure : outcome.failures) std::printf("FAILED %s\n", failure.c_str());
  std::printf("replay: QUENDARO_RANDOM_KEYS_SEED=%u random_keys --keys %ld\n", options.seed,
              options.keys);
  return 1;
}
