#pragma once
// What the storage benchmarks share: a fatal stop that aborts, a fresh
// directory on the real disk, the POSIX files with or without the page cache,
// the valid dates in a shuffled order, and the few SQLite calls they compare
// against.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/files/cached_file_services.h"
#include "platform/files/file_services_posix.h"
#include "shell/fatal.h"

namespace storage_bench {

inline constexpr std::int32_t kFirstDate = 4;
inline constexpr std::int32_t kAllDates = 109208;  // 4 ... 109211

class AbortingStop : public quendaro::FatalStop {
 public:
  [[noreturn]] void Stop(const quendaro::FatalError& e) override {
    std::fprintf(stderr, "fatal: %s code %d\n", e.context.c_str(), e.code);
    std::abort();
  }
};

// A fresh directory below `parent`, removed again with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
    std::string pattern = (parent / "quendaro_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The POSIX files, with or without the page cache in front.
struct Files {
  explicit Files(bool cached) : files(cached ? static_cast<platform::FileServices&>(cache) : posix) {}
  platform::PosixFileServices posix;
  platform::CachedFileServices cache{posix};
  platform::FileServices& files;
};

// The share of reads the cache answered, when it was used.
inline void CacheCounters(benchmark::State& state, const Files& files) {
  const double reads = static_cast<double>(files.cache.hits() + files.cache.misses());
  if (reads > 0) state.counters["cache_hit_rate"] = static_cast<double>(files.cache.hits()) / reads;
}

// n dates from kFirstDate on, shuffled.
inline std::vector<std::int32_t> ShuffledDates(std::int32_t n, unsigned seed) {
  std::vector<std::int32_t> dates(static_cast<std::size_t>(n));
  std::iota(dates.begin(), dates.end(), kFirstDate);
  std::shuffle(dates.begin(), dates.end(), std::mt19937(seed));
  return dates;
}

inline void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, error);
    std::abort();
  }
}

inline sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
  return statement;
}

// Opens (creating) the database `path` with synchronous=FULL, the durability
// of the key file's commits, and the given journal mode.
inline sqlite3* OpenSqlite(const std::string& path, const char* journal_mode) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  Exec(db, "PRAGMA synchronous=FULL");
  Exec(db, (std::string("PRAGMA journal_mode=") + journal_mode).c_str());
  return db;
}

}  // namespace storage_bench
