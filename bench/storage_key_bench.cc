// The key file QUENDARO.K01 against SQLite doing the same work, both on the
// real disk (a fresh directory under the system's temporary directory):
//
//   Key/SqliteLookup      one look up by date in a key of all 109,208 valid
//                         dates (4 ... 109211), dates in random order, warm cache;
//                         SQLite: SELECT slot FROM k WHERE date = ? on a table
//                         k(date INTEGER PRIMARY KEY, slot INTEGER), prepared
//   Key/SqliteMonth       the 31 look ups of one month's redraw
//   Key/SqliteInsertDurable  one insert committed to the disk (fsync); SQLite
//                         autocommit with synchronous=FULL (rollback journal,
//                         and WAL)
//   Key/SqliteInsertBatched  inserts without a commit each: ours on a disk whose
//                         commit does nothing, SQLite in one transaction
//   KeyRebuild / SqliteCreateIndex  the key of 109,208 records (dates shuffled
//                         over the slots) written anew; SQLite: CREATE INDEX on
//                         the date column of t(slot INTEGER PRIMARY KEY, date)
//   KeyOpenMemory/N       heap bytes held by an open key of N entries and its
//                         look ups (counter peak_heap_bytes)
//
// The key file's cases run on the plain POSIX files and (/Cached) through the
// page cache the program puts in front of them.
//
//   storage_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bench/storage_bench_support.h"
#include "platform/files/cached_file_services.h"
#include "platform/files/file_services_posix.h"
#include "shell/fatal.h"
#include "storage/key_file.h"

// ---- Heap accounting for KeyOpenMemory ---------------------------------------

namespace {
std::atomic<long long> live_bytes{0};
std::atomic<long long> peak_bytes{0};
}  // namespace

// The replacement pair hands out malloc blocks behind a size word; GCC cannot see
// that the free below only ever receives such a block.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  void* p = std::malloc(size + sizeof(std::max_align_t));
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = size;
  const long long now = live_bytes += static_cast<long long>(size);
  long long peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + sizeof(std::max_align_t);
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  char* block = static_cast<char*>(p) - sizeof(std::max_align_t);
  live_bytes -= static_cast<long long>(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

using storage_bench::AbortingStop;
using storage_bench::CacheCounters;
using storage_bench::Exec;
using storage_bench::Files;
using storage_bench::kAllDates;
using storage_bench::kFirstDate;
using storage_bench::OpenSqlite;
using storage_bench::Prepare;
using storage_bench::ShuffledDates;
using storage_bench::TempDir;

// Disk services whose commit does nothing: the work of an insert without its fsync.
class NoCommitFileServices : public platform::PosixFileServices {
 public:
  platform::DosError Commit(platform::FileHandle) override { return {}; }
};

// The records of a rebuild: slot i + 1 has dates[i].
class DateSource : public storage::KeySource {
 public:
  explicit DateSource(const std::vector<std::int32_t>& dates) : dates_(dates) {}
  bool Next(std::int32_t* date, std::uint32_t* slot) override {
    if (at_ == dates_.size()) return false;
    *date = dates_[at_];
    *slot = static_cast<std::uint32_t>(++at_);
    return true;
  }

 private:
  const std::vector<std::int32_t>& dates_;
  std::size_t at_ = 0;
};

// ---- SQLite -------------------------------------------------------------------

// Runs `insert` with the parameters (date, slot) of every record, in one
// transaction.
void InsertRecords(sqlite3* db, const char* insert_sql, const std::vector<std::int32_t>& dates) {
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = Prepare(db, insert_sql);
  for (std::size_t i = 0; i < dates.size(); ++i) {
    sqlite3_bind_int(insert, 1, dates[i]);
    sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(i + 1));
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
}

void FillSqliteKey(sqlite3* db, const std::vector<std::int32_t>& dates) {
  Exec(db, "CREATE TABLE k(date INTEGER PRIMARY KEY, slot INTEGER)");
  InsertRecords(db, "INSERT INTO k VALUES(?1, ?2)", dates);
}

// ---- Look ups -----------------------------------------------------------------

struct FullKey {
  explicit FullKey(bool cached) : files(cached), dates(ShuffledDates(kAllDates, 1)),
                                  key(files.files, stop) {
    DateSource source(dates);
    key.Rebuild(dir.File("QUENDARO.K01"), source);
  }
  TempDir dir;
  Files files;
  AbortingStop stop;
  std::vector<std::int32_t> dates;
  storage::KeyFile key;
};

void BM_KeyLookup(benchmark::State& state, bool cached) {
  FullKey full(cached);
  const std::vector<std::int32_t> probes = ShuffledDates(kAllDates, 2);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(full.key.Find(probes[i]));
    if (++i == probes.size()) i = 0;
  }
  CacheCounters(state, full.files);
}
BENCHMARK_CAPTURE(BM_KeyLookup, Plain, false);
BENCHMARK_CAPTURE(BM_KeyLookup, Cached, true);

// locking_mode: NORMAL takes and drops the file lock around every statement
// and checks the file for changes; EXCLUSIVE holds it, as the key file's
// deny-write open does.
void BM_SqliteLookup(benchmark::State& state, const char* locking_mode) {
  TempDir dir;
  sqlite3* db = OpenSqlite(dir.File("k.db"), "DELETE");
  Exec(db, (std::string("PRAGMA locking_mode=") + locking_mode).c_str());
  FillSqliteKey(db, ShuffledDates(kAllDates, 1));
  sqlite3_stmt* select = Prepare(db, "SELECT slot FROM k WHERE date = ?");
  const std::vector<std::int32_t> probes = ShuffledDates(kAllDates, 2);
  std::size_t i = 0;
  for (auto _ : state) {
    sqlite3_bind_int(select, 1, probes[i]);
    if (sqlite3_step(select) != SQLITE_ROW) std::abort();
    benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
    sqlite3_reset(select);
    if (++i == probes.size()) i = 0;
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
}
BENCHMARK_CAPTURE(BM_SqliteLookup, Normal, "NORMAL");
BENCHMARK_CAPTURE(BM_SqliteLookup, Exclusive, "EXCLUSIVE");

// The month of the calendar: 31 consecutive days, a different month each time.
void BM_KeyMonth(benchmark::State& state, bool cached) {
  FullKey full(cached);
  std::int32_t first = kFirstDate;
  for (auto _ : state) {
    for (std::int32_t d = first; d < first + 31; ++d) benchmark::DoNotOptimize(full.key.Find(d));
    first = first + 31 > kFirstDate + kAllDates - 31 ? kFirstDate : first + 31;
  }
  CacheCounters(state, full.files);
}
BENCHMARK_CAPTURE(BM_KeyMonth, Plain, false);
BENCHMARK_CAPTURE(BM_KeyMonth, Cached, true);

void BM_SqliteMonth(benchmark::State& state, const char* locking_mode) {
  TempDir dir;
  sqlite3* db = OpenSqlite(dir.File("k.db"), "DELETE");
  Exec(db, (std::string("PRAGMA locking_mode=") + locking_mode).c_str());
  FillSqliteKey(db, ShuffledDates(kAllDates, 1));
  sqlite3_stmt* select = Prepare(db, "SELECT slot FROM k WHERE date = ?");
  std::int32_t first = kFirstDate;
  for (auto _ : state) {
    for (std::int32_t d = first; d < first + 31; ++d) {
      sqlite3_bind_int(select, 1, d);
      if (sqlite3_step(select) != SQLITE_ROW) std::abort();
      benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
      sqlite3_reset(select);
    }
    first = first + 31 > kFirstDate + kAllDates - 31 ? kFirstDate : first + 31;
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
}
BENCHMARK_CAPTURE(BM_SqliteMonth, Normal, "NORMAL");
BENCHMARK_CAPTURE(BM_SqliteMonth, Exclusive, "EXCLUSIVE");

// ---- Inserts ------------------------------------------------------------------

void KeyInserts(benchmark::State& state, platform::FileServices& files) {
  TempDir dir;
  AbortingStop stop;
  storage::KeyFile key(files, stop);
  const std::string name = dir.File("QUENDARO.K01");
  if (!key.Create(name).ok() || !key.Open(name).ok()) std::abort();
  const std::vector<std::int32_t> dates = ShuffledDates(kAllDates, 3);
  std::size_t i = 0;
  for (auto _ : state) {
    if (i == dates.size()) state.SkipWithError("out of dates");
    if (key.Insert(dates[i], static_cast<std::uint32_t>(i + 1)) != 0) std::abort();
    ++i;
  }
}

void BM_KeyInsertDurable(benchmark::State& state, bool cached) {
  Files files(cached);
  KeyInserts(state, files.files);
}
BENCHMARK_CAPTURE(BM_KeyInsertDurable, Plain, false)->Iterations(1000);
BENCHMARK_CAPTURE(BM_KeyInsertDurable, Cached, true)->Iterations(1000);

void BM_KeyInsertBatched(benchmark::State& state, bool cached) {
  NoCommitFileServices no_commit;
  platform::CachedFileServices cache(no_commit);
  KeyInserts(state, cached ? static_cast<platform::FileServices&>(cache) : no_commit);
}
BENCHMARK_CAPTURE(BM_KeyInsertBatched, Plain, false)->Iterations(100000);
BENCHMARK_CAPTURE(BM_KeyInsertBatched, Cached, true)->Iterations(100000);

void SqliteInserts(benchmark::State& state, const char* journal_mode, bool batched) {
  TempDir dir;
  sqlite3* db = OpenSqlite(dir.File("k.db"), journal_mode);
  Exec(db, "CREATE TABLE k(date INTEGER PRIMARY KEY, slot INTEGER)");
  sqlite3_stmt* insert = Prepare(db, "INSERT INTO k VALUES(?, ?)");
  const std::vector<std::int32_t> dates = ShuffledDates(kAllDates, 3);
  std::size_t i = 0;
  if (batched) Exec(db, "BEGIN");
  for (auto _ : state) {
    sqlite3_bind_int(insert, 1, dates[i]);
    sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(i + 1));
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
    ++i;
  }
  if (batched) Exec(db, "COMMIT");  // inside the timing: the loop ends before it
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

void BM_SqliteInsertDurable(benchmark::State& state) { SqliteInserts(state, "DELETE", false); }
BENCHMARK(BM_SqliteInsertDurable)->Iterations(1000);
void BM_SqliteInsertDurableWal(benchmark::State& state) { SqliteInserts(state, "WAL", false); }
BENCHMARK(BM_SqliteInsertDurableWal)->Iterations(1000);
void BM_SqliteInsertBatched(benchmark::State& state) { SqliteInserts(state, "DELETE", true); }
BENCHMARK(BM_SqliteInsertBatched)->Iterations(100000);

// ---- Rebuild ------------------------------------------------------------------

void BM_KeyRebuild(benchmark::State& state) {
  TempDir dir;
  Files files(state.range(1) != 0);
  AbortingStop stop;
  storage::KeyFile key(files.files, stop);
  key.set_sort_budget(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::int32_t> dates = ShuffledDates(kAllDates, 4);
  for (auto _ : state) {
    DateSource source(dates);
    key.Rebuild(dir.File("QUENDARO.K01"), source);
  }
  state.counters["budget_bytes"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_KeyRebuild)
    ->Args({storage::KeyFile::kDefaultSortBudget, 0})
    ->Args({1 << 20, 0})
    ->Args({64 << 10, 0})
    ->Args({storage::KeyFile::kDefaultSortBudget, 1})
    ->Args({64 << 10, 1})
    ->ArgNames({"budget", "cached"})
    ->Unit(benchmark::kMillisecond);

void BM_SqliteCreateIndex(benchmark::State& state) {
  TempDir dir;
  sqlite3* db = OpenSqlite(dir.File("t.db"), "DELETE");
  Exec(db, "CREATE TABLE t(slot INTEGER PRIMARY KEY, date INTEGER)");
  InsertRecords(db, "INSERT INTO t VALUES(?2, ?1)", ShuffledDates(kAllDates, 4));
  for (auto _ : state) {
    Exec(db, "CREATE UNIQUE INDEX t_date ON t(date)");
    state.PauseTiming();
    Exec(db, "DROP INDEX t_date");
    state.ResumeTiming();
  }
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteCreateIndex)->Unit(benchmark::kMillisecond);

// ---- Memory -------------------------------------------------------------------

// With the cache, its pages are counted: it is made inside the measurement.
void BM_KeyOpenMemory(benchmark::State& state) {
  const bool cached = state.range(1) != 0;
  TempDir dir;
  platform::PosixFileServices posix;
  AbortingStop stop;
  const std::string name = dir.File("QUENDARO.K01");
  {
    storage::KeyFile builder(posix, stop);
    const std::vector<std::int32_t> dates =
        ShuffledDates(static_cast<std::int32_t>(state.range(0)), 5);
    DateSource source(dates);
    builder.Rebuild(name, source);
  }
  long long peak = 0;
  for (auto _ : state) {
    const long long base = live_bytes.load();
    peak_bytes = base;
    std::optional<platform::CachedFileServices> cache;
    if (cached) cache.emplace(posix);
    platform::FileServices& files = cached ? static_cast<platform::FileServices&>(*cache) : posix;
    storage::KeyFile key(files, stop);
    if (!key.Open(name).ok()) std::abort();
    for (std::int32_t d = kFirstDate; d < kFirstDate + 1000; ++d) benchmark::DoNotOptimize(key.Find(d));
    peak = std::max(peak, peak_bytes.load() - base);
  }
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
}
BENCHMARK(BM_KeyOpenMemory)
    ->Args({0, 0})
    ->Args({kAllDates, 0})
    ->Args({0, 1})
    ->Args({kAllDates, 1})
    ->ArgNames({"entries", "cached"})
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
