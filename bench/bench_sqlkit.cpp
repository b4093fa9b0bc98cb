// A parameterised single-row select through the SQL kit on an embedded instance, against
// the same select through SQLite's own API on the same database file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "crt/Utf.h"
#include "machine/Machine.h"
#include "sqlkit/Instances.h"
#include "sqlkit/SQLAPI.h"

namespace {

// Times reading one printer by its primary key through SACommand and through SQLite's own calls on
// the same database file, and also times opening a connection. The three benchmarks share one
// machine, which the first call of benchMachine builds and fills before any timed loop. Both
// selects walk the ids in the same order, so they read the same rows.
constexpr int kRows = 1000;
constexpr const char16_t* kSelect = u"SELECT Name, Pages FROM Printers WHERE PrinterID = :id";

// A machine in a temporary folder with the database KRV and a table of kRows printers.
class BenchMachine {
 public:
  // The process id keeps runs at the same time in separate folders. The removal below clears what
  // an earlier process with the same id may have left.
  BenchMachine() : root_(std::filesystem::temp_directory_path() / ("bench_sqlkit_" + std::to_string(getpid()))) {
    std::filesystem::remove_all(root_);
    kr::machine::Machine::init(root_.string());
    kr::machine::Machine::use(root_.string());
    // Needs the machine made current above, and must precede Connect, whose text names this
    // instance and database as server\instance@database.
    kr::sqlkit::createDatabase("KRV", "KRV");
    SAConnection connection;
    connection.setClient(SA_SQLServer_Client);
    connection.Connect(u"localhost\\KRV@KRV", u"", u"");
    SACommand command;
    command.setConnection(&connection);
    command.setCommandText(u"CREATE TABLE Printers (PrinterID int NOT NULL PRIMARY KEY, Name nvarchar(64), Pages int)");
    command.Execute();
    command.setCommandText(u"INSERT INTO Printers (PrinterID, Name, Pages) VALUES (:id, :name, :pages)");
    // The command text is set once and only the parameters change. Id 7 becomes "Printer 7" with
    // 70 pages; ids start at 1, which the selects rely on.
    for (int id = 1; id <= kRows; ++id) {
      command.Param(u"id").setAsLong() = id;
      command.Param(u"name").setAsString() = u"Printer " + kr::fromUtf8(std::to_string(id));
      command.Param(u"pages").setAsLong() = id * 10;
      command.Execute();
    }
  }
  ~BenchMachine() {
    kr::machine::Machine::release();
    std::filesystem::remove_all(root_);
  }
  // Dereferences the lookup without a test, relying on the constructor having created the
  // database.
  std::string databaseFile() const { return kr::sqlkit::findDatabase("KRV", "KRV")->file; }

 private:
  std::filesystem::path root_;
};

BenchMachine& benchMachine() {
  // Built on the first call, whichever benchmark makes it, and kept until the program exits.
  static BenchMachine machine;
  return machine;
}

void BM_SelectThroughKit(benchmark::State& state) {
  benchMachine();
  SAConnection connection;
  connection.setClient(SA_SQLServer_Client);
  connection.Connect(u"localhost\\KRV@KRV", u"", u"");
  int id = 0;
  for (auto _ : state) {
    // A new command for each iteration, so setting its text and parameter is timed too, while the
    // SQLite benchmark prepares its statement once.
    SACommand command;
    command.setConnection(&connection);
    command.setCommandText(kSelect);
    // Wraps round the table: 0 gives id 1, 999 gives 1000 and 1000 gives 1 again, so a row is
    // always found.
    command.Param(u"id").setAsLong() = id++ % kRows + 1;
    command.Execute();
    command.FetchNext();
    benchmark::DoNotOptimize(command.Field(u"Name").asString());
    benchmark::DoNotOptimize(command.Field(u"Pages").asLong());
  }
}
BENCHMARK(BM_SelectThroughKit);

void BM_SelectThroughSqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  // NOMUTEX drops the connection's own lock, which is allowed because only this thread uses it.
  sqlite3_open_v2(benchMachine().databaseFile().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT Name, Pages FROM Printers WHERE PrinterID = ?1", -1, &stmt, nullptr);
  int id = 0;
  for (auto _ : state) {
    sqlite3_bind_int(stmt, 1, id++ % kRows + 1);
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      // Fetched before the size is asked for, so that the size is that of the UTF-16 form. It is
      // in bytes: "Printer 7" gives 18, halved to 9 characters.
      const auto* name = static_cast<const char16_t*>(sqlite3_column_text16(stmt, 0));
      benchmark::DoNotOptimize(
          std::u16string(name, static_cast<std::size_t>(sqlite3_column_bytes16(stmt, 0)) / sizeof(char16_t)));
      benchmark::DoNotOptimize(sqlite3_column_int(stmt, 1));
    }
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_SelectThroughSqlite);

}  // namespace

namespace {

void BM_ConnectToEmbeddedInstance(benchmark::State& state) {
  benchMachine();
  for (auto _ : state) {
    // Constructed and destroyed inside the loop, so the end of the connection is timed as well as
    // its opening.
    SAConnection connection;
    connection.setClient(SA_SQLServer_Client);
    connection.Connect(u"localhost\\KRV@KRV", u"", u"");
    benchmark::DoNotOptimize(connection.isConnected());
  }
}
BENCHMARK(BM_ConnectToEmbeddedInstance);

}  // namespace
