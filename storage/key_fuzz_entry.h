#pragma once
// The key file fuzz entry: a key file made of fuzz bytes, opened, then a
// short list of look ups, inserts, deletes, reopenings, rebuilds and checks.
//
// Input: byte 0 is the number of operations (mod 32), then 5 bytes per
// operation (kind, then a little-endian u32 argument), and the rest of the
// bytes are QUENDARO.K01.
//
// Whatever the bytes, nothing may crash, hang or trip a sanitizer. A fatal
// report ends the run, as it ends the program. It aborts (so that the fuzzer
// keeps the input) when a key file that was sound when opened is no longer
// sound after an operation that returned, or when a rebuild leaves its
// temporary file behind.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/memory_file_services.h"
#include "shell/fatal.h"
#include "storage/key_check.h"
#include "storage/key_file.h"
#include "storage/key_format.h"

namespace storage::fuzzing {

inline constexpr std::int32_t kFuzzBase = 60000;
inline const char kFuzzKeyName[] = "/fuzz/QUENDARO.K01";
inline const char kFuzzSortName[] = "/fuzz/QUENDARO.KTP";

[[noreturn]] inline void FuzzFault(const char* what) {
  std::fprintf(stderr, "key file fuzz: %s\n", what);
  std::abort();
}

// Records for a rebuild: n distinct dates kFuzzBase + step * i in slot order.
class SteppedSource : public KeySource {
 public:
  SteppedSource(std::uint32_t n, std::int32_t step) : n_(n), step_(step) {}
  bool Next(std::int32_t* date, std::uint32_t* slot) override {
    if (i_ == n_) return false;
    *date = kFuzzBase + step_ * static_cast<std::int32_t>(n_ - 1 - i_);  // falling dates
    *slot = ++i_;
    return true;
  }

 private:
  std::uint32_t n_;
  std::int32_t step_;
  std::uint32_t i_ = 0;
};

inline int RunKeyFuzzInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t ops = std::min<std::size_t>(data[0] % 32, (size - 1) / 5);
  const std::uint8_t* op = data + 1;
  const std::uint8_t* image = op + 5 * ops;
  platform::MemoryFileServices disk("/fuzz");
  disk.SetContents(kFuzzKeyName, std::vector<std::uint8_t>(image, data + size));
  quendaro::ThrowingFatalStop fatal;
  KeyFile key(disk, fatal);
  key.set_sort_budget(64);
  try {
    bool sound = key.Open(kFuzzKeyName).ok() && CheckKeyImage(disk.Contents(kFuzzKeyName)).empty();
    std::uint32_t next_slot = 1;
    for (std::size_t i = 0; i < ops; ++i, op += 5) {
      const std::uint32_t arg = GetU32(op + 1);
      const std::int32_t date = kFuzzBase + static_cast<std::int32_t>(arg % 4096);
      switch (op[0] % 6) {
        case 0:
          (void)key.Find(date);
          break;
        case 1:
          (void)key.Insert(date, next_slot++);
          break;
        case 2: {
          const std::optional<std::uint32_t> slot = key.Find(date);
          key.Delete(date, slot ? *slot : arg >> 12);
          break;
        }
        case 3:
          key.Close();
          sound = key.Open(kFuzzKeyName).ok() && sound;
          break;
        case 4: {
          SteppedSource source(arg % 300, static_cast<std::int32_t>((arg >> 9) % 7 + 1));
          key.Rebuild(kFuzzKeyName, source);
          sound = true;
          if (disk.Exists(kFuzzSortName)) FuzzFault("the sort file was left behind");
          break;
        }
        default:
          (void)CheckKeyFile(disk, kFuzzKeyName);
          break;
      }
      if (sound && !CheckKeyImage(disk.Contents(kFuzzKeyName)).empty()) {
        FuzzFault("a sound key file is no longer sound");
      }
    }
  } catch (const quendaro::FatalStopped&) {
    // The program would end here.
  }
  if (disk.Exists(kFuzzSortName)) FuzzFault("the sort file was left behind");
  return 0;
}

}  // namespace storage::fuzzing
