// A text comparison under the embedded instances' default collation against the same
// comparison under SQLite's NOCASE: a count over a table of names, compared one by one.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "sqlkit/TsqlCollation.h"

namespace {

// Times a full scan that compares each Name with one bound text, once through the collate callback
// and once through SQLite's built-in NOCASE. Both benchmarks run countMatches, which fills a new
// in-memory database, prepares the query for the given collation and steps it once per iteration.
// Printers has no index, so one iteration stands for kNames comparisons.
constexpr int kNames = 1000;

int collate(void*, int leftSize, const void* left, int rightSize, const void* right) {
  return kr::sqlkit::compareTsql(
      std::string_view(static_cast<const char*>(left), static_cast<std::size_t>(leftSize)),
      std::string_view(static_cast<const char*>(right), static_cast<std::size_t>(rightSize)));
}

// An in-memory database with kNames printer names, and the collation registered.
sqlite3* namesDatabase() {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  // Must come before countMatches prepares its query on this connection, because preparing fails
  // on a collation name SQLite does not know.
  sqlite3_create_collation(db, kr::sqlkit::kTsqlCollation, SQLITE_UTF8, nullptr, collate);
  sqlite3_exec(db, "CREATE TABLE Printers(Name TEXT)", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO Printers(Name) VALUES(?1)", -1, &insert, nullptr);
  for (int i = 0; i < kNames; ++i) {
    // Multiples of 3 get the lower-case "floor". 500 % 3 is 2, so the row sought is "Printer-500
    // Floor 2", which differs from the bound text only in case.
    const std::string name = "Printer-" + std::to_string(i) + (i % 3 ? " Floor 2" : " floor 2");
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  return db;
}

void countMatches(benchmark::State& state, const std::string& collation) {
  sqlite3* db = namesDatabase();
  sqlite3_stmt* count = nullptr;
  // A collation name cannot be a bound parameter, so it is joined into the text.
  const std::string sql = "SELECT COUNT(*) FROM Printers WHERE Name = ?1 COLLATE " + collation;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &count, nullptr);
  sqlite3_bind_text(count, 1, "PRINTER-500 FLOOR 2", -1, SQLITE_STATIC);
  for (auto _ : state) {
    // An aggregate yields a single row, so one step does the whole scan. The reset below keeps the
    // binding for the next run.
    sqlite3_step(count);
    benchmark::DoNotOptimize(sqlite3_column_int(count, 0));
    sqlite3_reset(count);
  }
  state.SetItemsProcessed(state.iterations() * kNames);
  sqlite3_finalize(count);
  sqlite3_close(db);
}

void BM_CompareUnderTheDefaultCollation(benchmark::State& state) { countMatches(state, kr::sqlkit::kTsqlCollation); }
BENCHMARK(BM_CompareUnderTheDefaultCollation);

void BM_CompareUnderNocase(benchmark::State& state) { countMatches(state, "NOCASE"); }
BENCHMARK(BM_CompareUnderNocase);

}  // namespace
