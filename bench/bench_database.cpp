// A connect of a database object served from the connection pool against a fresh connect
// (a new session and login) to the same embedded database.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "database/DatabaseProcessState.h"
#include "database/PooledConnection.h"
#include "database/SQLDB.h"
#include "machine/Machine.h"
#include "sqlkit/Instances.h"
#include "system/MachineInfo.h"

namespace {

// An emulated machine in a temporary folder with the database KRData on KRV, on the real
// clock, as the product runs.
class BenchMachine {
 public:
  BenchMachine() {
    std::string pattern = (std::filesystem::temp_directory_path() / "krbench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    kr::machine::Machine::init(root_);
    kr::machine::Machine::use(root_);
    kr::sqlkit::createDatabase("KRV", "KRData");
  }
  ~BenchMachine() {
    kr::machine::Machine::release();
    std::filesystem::remove_all(root_);
  }

 private:
  std::string root_;
};

// One machine for the whole run: the pool is the process's and outlives each benchmark.
Database::CSQLDB Trusted() {
  static BenchMachine machine;
  static const std::u16string server = GetComputerNetBIOSName();
  return Database::CSQLDB(server.c_str(), u"KRV", u"KRData", ConnectionProtocolNamedPipes);
}

void BM_ConnectServedFromPool(benchmark::State& state) {
  {
    auto first = Trusted();
    if (!first.Connect()) state.SkipWithError("the embedded database does not connect");
  }
  for (auto _ : state) {
    auto db = Trusted();
    benchmark::DoNotOptimize(db.Connect());
  }
}
BENCHMARK(BM_ConnectServedFromPool);

// The pool is emptied outside the timing before each connect, so every connect opens a new
// session; closing the sessions is not counted.
void BM_ConnectFresh(benchmark::State& state) {
  auto& pool = Database::ProcessState().pool;
  for (auto _ : state) {
    state.PauseTiming();
    for (Database::CPooledConnection* connection : pool) delete connection;
    pool.clear();
    state.ResumeTiming();
    auto db = Trusted();
    benchmark::DoNotOptimize(db.Connect());
  }
}
BENCHMARK(BM_ConnectFresh);

}  // namespace
