// The appointment file set (QUENDARO.DAT, .MEM, .K01) against SQLite holding
// the same bytes, both on the real disk (a fresh directory under the system's
// temporary directory), measured in the same run:
//
//   FileSet/SqliteLookup   the record of one date, read into the record and
//                          remark buffers, in a file set of all 109,208 valid
//                          dates (random order, warm cache); SQLite: SELECT
//                          of the 822 record bytes from r(date INTEGER PRIMARY
//                          KEY, record BLOB), prepared
//   FileSet/SqliteMonth    the 31 look ups of a month's redraw
//   FileSetAddDurable / SqliteInsertDurable  one day saved and forced to the
//                          disk: the remark chain, the record slot, the header
//                          and the key entry; SQLite autocommit INSERT with
//                          synchronous=FULL (rollback journal, and WAL)
//   FileSetRewriteDurable  one day with a remark looked up, a line and the
//                          remark changed, saved and forced to the disk
//   DurableSaveAgainstSqlite  a durable save (addition, addition with a
//                          remark, rewrite with a remark) and SQLite's
//                          journalled INSERT in turn in one loop: counters
//                          ours_us, sqlite_us and their ratio
//   FileSetMemory/N        peak resident memory of the process after opening
//                          a set of N records and looking each day up
//                          (counter peak_rss_kib)
//
// The file set's cases run on the plain POSIX files and (/Cached) through the
// page cache the program puts in front of them.
//
//   appointment_file_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/storage_bench_support.h"
#include "platform/files/file_services_posix.h"
#include "platform/headless.h"
#include "shell/fatal.h"
#include "storage/appointment_file.h"
#include "storage/file_set_names.h"

namespace {

using storage_bench::AbortingStop;
using storage_bench::CacheCounters;
using storage_bench::Files;
using storage_bench::kAllDates;
using storage_bench::kFirstDate;
using storage_bench::TempDir;

void FillDay(storage::AppointmentFile& file, std::int32_t date) {
  file.Clear();
  file.APP.DATE = date;
  file.APP.APPOINTMENT[18] = "dentist";
  file.APP.APPOINTMENT[27] = "lunch with Anna";
  file.APP.AM = 1;
  file.APP.PM = 1;
}

// A file set of `count` days from kFirstDate on, added one by one as the day
// sheet adds them. Written on a memory file system, where a commit costs
// nothing, and copied to `directory` on the real disk.
void BuildFileSet(const std::string& directory, std::int32_t count) {
  std::filesystem::path shm = std::filesystem::exists("/dev/shm") ? "/dev/shm" : directory;
  TempDir build(shm);
  platform::PosixFileServices files;
  platform::FixedClock clock;
  AbortingStop stop;
  {
    storage::AppointmentFile file(files, stop, clock, build.path());
    file.Create();
    for (std::int32_t i = 0; i < count; ++i) {
      FillDay(file, kFirstDate + i);
      file.Add();
    }
  }
  for (const char* file : {storage::kDataFileName, storage::kMemoFileName, storage::kKeyFileName}) {
    const std::string name = std::string("/") + file;
    std::filesystem::copy_file(build.path() + name, directory + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

std::vector<std::int32_t> ShuffledDates() { return storage_bench::ShuffledDates(kAllDates, 42); }

// The record bytes SQLite stores for a day: the same 822 bytes as the slot.
std::vector<unsigned char> RecordBytes(std::int32_t date) {
  std::vector<unsigned char> bytes(822, ' ');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(date >> (8 * i));
  bytes[820] = 1;
  bytes[821] = 1;
  return bytes;
}

sqlite3* OpenSqlite(const std::string& directory, const char* journal) {
  sqlite3* db = storage_bench::OpenSqlite(directory + "/r.db", journal);
  storage_bench::Exec(db, "CREATE TABLE IF NOT EXISTS r(date INTEGER PRIMARY KEY, record BLOB)");
  return db;
}

void FillSqlite(sqlite3* db) {
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO r VALUES(?, ?)", -1, &insert, nullptr);
  for (std::int32_t i = 0; i < kAllDates; ++i) {
    const std::vector<unsigned char> bytes = RecordBytes(kFirstDate + i);
    sqlite3_bind_int(insert, 1, kFirstDate + i);
    sqlite3_bind_blob(insert, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// SQLite with all 109,208 records, `locking` set, and its look-up statement.
struct SqliteRecords {
  SqliteRecords(const std::string& directory, const char* locking)
      : db(OpenSqlite(directory, "DELETE")) {
    FillSqlite(db);
    sqlite3_exec(db, (std::string("PRAGMA locking_mode=") + locking).c_str(), nullptr, nullptr,
                 nullptr);
    sqlite3_prepare_v2(db, "SELECT record FROM r WHERE date = ?", -1, &select, nullptr);
  }
  ~SqliteRecords() {
    sqlite3_finalize(select);
    sqlite3_close(db);
  }
  // Copies the record of `date` out, as the file set copies it into its buffer.
  bool Lookup(std::int32_t date, unsigned char* record) {
    sqlite3_bind_int(select, 1, date);
    const bool found = sqlite3_step(select) == SQLITE_ROW;
    if (found) std::memcpy(record, sqlite3_column_blob(select, 0), 822);
    sqlite3_reset(select);
    return found;
  }
  sqlite3* db;
  sqlite3_stmt* select = nullptr;
};

// The file set of all 109,208 records, open.
struct OpenFileSet {
  explicit OpenFileSet(bool cached) : files(cached) {
    BuildFileSet(dir.path(), kAllDates);
    file.Open();
    if (file.ErrorCode() != 0) std::abort();
  }
  TempDir dir;
  Files files;
  platform::FixedClock clock;
  AbortingStop stop;
  storage::AppointmentFile file{files.files, stop, clock, dir.path()};
};

// ---- Look ups -----------------------------------------------------------------

void BM_FileSetLookup(benchmark::State& state, bool cached) {
  OpenFileSet set(cached);
  storage::AppointmentFile& file = set.file;
  const std::vector<std::int32_t> dates = ShuffledDates();
  std::size_t next = 0;
  for (auto _ : state) {
    file.APP.DATE = dates[next++ % dates.size()];
    file.Get();
    if (file.ErrorCode() != 0) std::abort();
    benchmark::DoNotOptimize(file.APP.AM);
  }
  CacheCounters(state, set.files);
}
BENCHMARK_CAPTURE(BM_FileSetLookup, Plain, false);
BENCHMARK_CAPTURE(BM_FileSetLookup, Cached, true);

void BM_SqliteLookup(benchmark::State& state, const char* locking) {
  TempDir dir;
  SqliteRecords sqlite(dir.path(), locking);
  const std::vector<std::int32_t> dates = ShuffledDates();
  std::size_t next = 0;
  unsigned char record[822];
  for (auto _ : state) {
    if (!sqlite.Lookup(dates[next++ % dates.size()], record)) std::abort();
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK_CAPTURE(BM_SqliteLookup, Normal, "NORMAL");
BENCHMARK_CAPTURE(BM_SqliteLookup, Exclusive, "EXCLUSIVE");

void BM_FileSetMonth(benchmark::State& state, bool cached) {
  OpenFileSet set(cached);
  storage::AppointmentFile& file = set.file;
  std::int32_t first = 70000;
  for (auto _ : state) {
    for (std::int32_t day = 0; day < 31; ++day) {
      file.Clear();
      file.APP.DATE = first + day;
      file.Get();
      benchmark::DoNotOptimize(file.APP.PM);
    }
    first = first < 100000 ? first + 31 : 70000;
  }
  CacheCounters(state, set.files);
}
BENCHMARK_CAPTURE(BM_FileSetMonth, Plain, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FileSetMonth, Cached, true)->Unit(benchmark::kMicrosecond);

void BM_SqliteMonth(benchmark::State& state, const char* locking) {
  TempDir dir;
  SqliteRecords sqlite(dir.path(), locking);
  std::int32_t first = 70000;
  unsigned char record[822];
  for (auto _ : state) {
    for (std::int32_t day = 0; day < 31; ++day) {
      sqlite.Lookup(first + day, record);
      benchmark::DoNotOptimize(record);
    }
    first = first < 100000 ? first + 31 : 70000;
  }
}
BENCHMARK_CAPTURE(BM_SqliteMonth, Normal, "NORMAL")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SqliteMonth, Exclusive, "EXCLUSIVE")->Unit(benchmark::kMicrosecond);

// ---- Durable additions ------------------------------------------------------------

// An empty file set on the real disk, on the plain files or through the cache.
struct NewFileSet {
  explicit NewFileSet(bool cached) : files(cached), file(files.files, stop, clock, dir.path()) {
    file.Create();
  }
  TempDir dir;
  Files files;
  platform::FixedClock clock;
  AbortingStop stop;
  storage::AppointmentFile file;
};

void BM_FileSetAddDurable(benchmark::State& state, bool with_remark, bool cached) {
  NewFileSet set(cached);
  storage::AppointmentFile& file = set.file;
  std::int32_t date = kFirstDate;
  for (auto _ : state) {
    FillDay(file, date++);
    if (with_remark) file.COMMENTS = "call the plumber about the kitchen tap";
    file.Add();
    if (file.ErrorCode() != 0) std::abort();
  }
}
BENCHMARK_CAPTURE(BM_FileSetAddDurable, NoRemark, false, false)->Iterations(500);
BENCHMARK_CAPTURE(BM_FileSetAddDurable, WithRemark, true, false)->Iterations(500);
BENCHMARK_CAPTURE(BM_FileSetAddDurable, NoRemarkCached, false, true)->Iterations(500);
BENCHMARK_CAPTURE(BM_FileSetAddDurable, WithRemarkCached, true, true)->Iterations(500);

// The days a rewrite benchmark rewrites in turn: kRewrittenDays from
// kFirstDate on, each with a remark.
constexpr int kRewrittenDays = 64;
void AddDaysToRewrite(storage::AppointmentFile& file) {
  for (std::int32_t date = kFirstDate; date < kFirstDate + kRewrittenDays; ++date) {
    FillDay(file, date);
    file.COMMENTS = "call the plumber about the kitchen tap";
    file.Add();
  }
}

// The n-th rewrite, as the day sheet saves it: a day looked up, one line and
// the remark changed (by turns one block and two), saved.
void RewriteDay(storage::AppointmentFile& file, int n) {
  file.Clear();
  file.APP.DATE = kFirstDate + n % kRewrittenDays;
  file.Get();
  if (file.ErrorCode() != 0) std::abort();
  file.APP.APPOINTMENT[20] = n % 2 ? "dentist" : "plumber";
  file.COMMENTS =
      n % 2 ? std::string(300, 'r') : "call the plumber about the tap, " + std::to_string(n);
  file.Put();
  if (file.ErrorCode() != 0) std::abort();
}

void BM_FileSetRewriteDurable(benchmark::State& state, bool cached) {
  NewFileSet set(cached);
  storage::AppointmentFile& file = set.file;
  AddDaysToRewrite(file);
  int n = 0;
  for (auto _ : state) RewriteDay(file, n++);
}
BENCHMARK_CAPTURE(BM_FileSetRewriteDurable, WithRemark, false)->Iterations(500);
BENCHMARK_CAPTURE(BM_FileSetRewriteDurable, WithRemarkCached, true)->Iterations(500);

void BM_SqliteInsertDurable(benchmark::State& state, const char* journal) {
  TempDir dir;
  sqlite3* db = OpenSqlite(dir.path(), journal);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO r VALUES(?, ?)", -1, &insert, nullptr);
  std::int32_t date = kFirstDate;
  for (auto _ : state) {
    const std::vector<unsigned char> bytes = RecordBytes(date);
    sqlite3_bind_int(insert, 1, date++);
    sqlite3_bind_blob(insert, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}
BENCHMARK_CAPTURE(BM_SqliteInsertDurable, Journal, "DELETE")->Iterations(500);
BENCHMARK_CAPTURE(BM_SqliteInsertDurable, Wal, "WAL")->Iterations(500);

// A durable save of the file set and SQLite's journalled INSERT (rollback
// journal, synchronous=FULL) taken in turn within one loop, so that both meet
// the same load of a shared disk; each iteration times one of each, in
// alternating order. Counters: the mean of each in microseconds and their
// ratio. Through the page cache, as the program saves.
enum class Save { kAddition, kAdditionWithRemark, kRewriteWithRemark };

void BM_DurableSaveAgainstSqlite(benchmark::State& state, Save save) {
  using Clock = std::chrono::steady_clock;
  NewFileSet set(true);
  storage::AppointmentFile& file = set.file;
  if (save == Save::kRewriteWithRemark) AddDaysToRewrite(file);
  TempDir sqlite_dir;
  sqlite3* db = OpenSqlite(sqlite_dir.path(), "DELETE");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO r VALUES(?, ?)", -1, &insert, nullptr);
  double ours = 0, theirs = 0;
  std::int32_t date = kFirstDate + kRewrittenDays;
  int n = 0;
  auto ours_once = [&] {
    const auto start = Clock::now();
    if (save == Save::kRewriteWithRemark) {
      RewriteDay(file, n);
    } else {
      FillDay(file, date);
      if (save == Save::kAdditionWithRemark) {
        file.COMMENTS = "call the plumber about the kitchen tap";
      }
      file.Add();
      if (file.ErrorCode() != 0) std::abort();
    }
    ours += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  };
  auto theirs_once = [&] {
    const auto start = Clock::now();
    const std::vector<unsigned char> bytes = RecordBytes(date);
    sqlite3_bind_int(insert, 1, date);
    sqlite3_bind_blob(insert, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
    theirs += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  };
  for (auto _ : state) {
    if (n % 2 == 0) {
      ours_once();
      theirs_once();
    } else {
      theirs_once();
      ours_once();
    }
    ++date;
    ++n;
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  state.counters["ours_us"] = ours / n;
  state.counters["sqlite_us"] = theirs / n;
  state.counters["ratio"] = ours / theirs;
}
BENCHMARK_CAPTURE(BM_DurableSaveAgainstSqlite, Addition, Save::kAddition)->Iterations(400);
BENCHMARK_CAPTURE(BM_DurableSaveAgainstSqlite, AdditionWithRemark, Save::kAdditionWithRemark)
    ->Iterations(400);
BENCHMARK_CAPTURE(BM_DurableSaveAgainstSqlite, RewriteWithRemark, Save::kRewriteWithRemark)
    ->Iterations(400);

// ---- Memory -----------------------------------------------------------------------

// Runs first among the benchmarks of its binary when filtered alone, so that
// the peak is the open set's own and not a larger benchmark's before it.
void BM_FileSetMemory(benchmark::State& state) {
  const auto count = static_cast<std::int32_t>(state.range(0));
  TempDir dir;
  BuildFileSet(dir.path(), count);
  Files files(state.range(1) != 0);
  platform::FixedClock clock;
  AbortingStop stop;
  for (auto _ : state) {
    storage::AppointmentFile file(files.files, stop, clock, dir.path());
    file.Open();
    for (std::int32_t i = 0; i < count; ++i) {
      file.APP.DATE = kFirstDate + i;
      file.Get();
    }
  }
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_kib"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK(BM_FileSetMemory)
    ->Args({0, 0})
    ->Args({kAllDates, 0})
    ->Args({0, 1})
    ->Args({kAllDates, 1})
    ->ArgNames({"records", "cached"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
