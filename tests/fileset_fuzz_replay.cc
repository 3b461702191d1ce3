// Runs inputs through the file set fuzz entry without libFuzzer: every file
// named, and every file in each directory named. ctest replays the kept
// corpus this way, so that what the fuzzer once found stays mended.
//
//   fileset_fuzz_replay PATH...
//   fileset_fuzz_replay --write-seeds DIRECTORY   (sound file sets to start from)

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/files/memory_file_services.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "tests/fileset_fuzz_input.h"
#include "tests/reliability_support.h"

// Both tests/fileset_fuzz.cc and tests/fileset_program_fuzz.cc define this function, so one binary
// can link only one of them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Files = std::map<std::string, std::vector<std::uint8_t>>;

// Returns 1 for an input replayed and -1 for one that cannot be opened. A fault found by the entry
// aborts the process, so it never comes back as a result here.
int Replay(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return -1;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 1;
}

int ReplayAll(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    std::fprintf(stderr, "no such input: %s\n", path.c_str());
    return -1;
  }
  if (!S_ISDIR(info.st_mode)) return Replay(path);
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    std::fprintf(stderr, "cannot read the directory %s\n", path.c_str());
    return -1;
  }
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    // Passes over "." and ".." along with hidden files.
    if (entry->d_name[0] == '.') continue;
    const int replayed = Replay(path + "/" + entry->d_name);
    if (replayed < 0) {
      // Leaves the loop instead of returning, so that closedir still runs.
      count = -1;
      break;
    }
    count += replayed;
  }
  closedir(dir);
  return count;
}

// A file set made by the program itself with `days` saved days.
Files Made(int days, bool key = true, bool memo = true) {
  platform::MemoryFileServices disk("/seed");
  quendaro::ThrowingFatalStop fatal;
  {
    // The inner block ends this object's life before the snapshot below is taken.
    storage::AppointmentFile file(disk, fatal, reliability::TestClock(), "/seed");
    reliability::OpenAsProgram(file);
    // Seeded with the number of days, so the same call draws the same days on every run.
    std::mt19937 random(days);
    for (int i = 0; i < days; ++i) {
      // Dates fall in 68670 to 69069 and may repeat, so `days` counts saves, not distinct dates.
      reliability::SaveDay(
          file, reliability::RandomDay(68670 + static_cast<int>(random() % 400), random));
    }
  }
  Files files;
  // Drops the six characters of "/seed/", leaving the bare file name that JoinInput looks up.
  for (const auto& [path, bytes] : disk.Snapshot()) files[path.substr(6)] = bytes;
  if (!key) files.erase(reliability::kKeyName);
  if (!memo) files.erase(reliability::kMemoName);
  return files;
}

int WriteSeeds(const std::string& directory) {
  // Seventy days still fit the 16-bit length of the data file: 265 + 70 * 827 = 58155 bytes.
  const std::pair<const char*, Files> seeds[] = {
      {"empty", Made(0)},
      {"one-day", Made(1)},
      {"seventy-days", Made(70)},
      {"key-missing", Made(70, false)},
      {"memo-missing", Made(0, true, false)},
      {"memo-missing-with-remarks", Made(3, true, false)},
  };
  for (const auto& [name, files] : seeds) {
    std::vector<std::uint8_t> bytes = fuzzing::JoinInput(files);
    std::ofstream out(directory + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") return WriteSeeds(argv[2]);
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    int replayed = ReplayAll(argv[i]);
    // The first path that cannot be read ends the run with status 2, without the count and without
    // trying the paths after it.
    if (replayed < 0) return 2;
    count += replayed;
  }
  std::printf("replayed %d inputs\n", count);
  return 0;
}
