// Cost of the service control: DisableService on a service that takes 30 seconds of
// virtual time to stop (the waits should cost only their polls), and one
// QueryServiceStatus beside a prepared SQLite select of the same service row.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "machine/Clock.h"
#include "machine/Machine.h"
#include "machine/ServiceStore.h"
#include "support/TemporaryMachine.h"
#include "system/ServiceControl.h"
#include "win32/Services.h"

namespace {

using kr::machine::Machine;
namespace services = kr::machine::services;

// Times DisableService on a service with a 30000 ms stop, then a status query on the Spooler
// service beside a direct select of that service's row. The first benchmark runs on a virtual
// clock and builds its service anew for each iteration. The other two only read, so they open
// their handles or statement once and reuse them throughout the loop.
const services::Config kSlowStopper{"Slow",
                                    "Slow Service",
                                    SERVICE_WIN32_OWN_PROCESS,
                                    SERVICE_AUTO_START,
                                    SERVICE_ERROR_NORMAL,
                                    "C:\\Slow\\slow.exe",
                                    "LocalSystem",
                                    {0, 30000, false, true}};

using BenchMachine = TemporaryMachine;

void BM_DisableServiceThirtySecondStop(benchmark::State& state) {
  BenchMachine machine;
  // Set before the service is created, so that its 30000 ms stop is measured on virtual time and
  // need not pass in real time.
  kr::machine::useVirtualClock(0);
  auto& db = Machine::current().db();
  for (auto _ : state) {
    state.PauseTiming();
    // DisableService changes the service, so each iteration needs a new one. Removing and creating
    // it happens while the timer is paused and does not count.
    services::remove(db, kSlowStopper.name);
    services::create(db, kSlowStopper, true);
    state.ResumeTiming();
    // Zero means success. Any other result marks the benchmark as failed, so that the time of a
    // failed call is not reported as a measurement.
    if (DisableService(u".", u"Slow") != 0) state.SkipWithError("the service was not disabled");
  }
}
BENCHMARK(BM_DisableServiceThirtySecondStop)->Unit(benchmark::kMillisecond);

void BM_QueryServiceStatus(benchmark::State& state) {
  BenchMachine machine;
  const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  // Asks only for the right to query, which is all that QueryServiceStatus needs. Nothing here
  // creates Spooler, so the machine must already have it.
  const SC_HANDLE service = OpenServiceW(manager, u"Spooler", SERVICE_QUERY_STATUS);
  SERVICE_STATUS status{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(QueryServiceStatus(service, &status));
    benchmark::DoNotOptimize(status);
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}
BENCHMARK(BM_QueryServiceStatus);

// The same row read straight from the state database with a statement prepared once.
void BM_SqlitePreparedSelectOfService(benchmark::State& state) {
  BenchMachine machine;
  sqlite3* db = nullptr;
  // A second connection to the state file, apart from the one the machine holds, so the select
  // goes round the service functions.
  sqlite3_open_v2((machine.root() + "/machine.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v3(db,
                     "SELECT name, display_name, type, start_type, error_control, binary_path, account, start_ms,"
                     " stop_ms, fails_to_start, accepts_stop, settled_state, pending, pending_since_ms, exit_code"
                     " FROM services WHERE name = ?1",
                     -1, SQLITE_PREPARE_PERSISTENT, &select, nullptr);
  std::string name;
  for (auto _ : state) {
    sqlite3_bind_text(select, 1, "Spooler", -1, SQLITE_STATIC);
    if (sqlite3_step(select) == SQLITE_ROW) {
      // Copies the text while the row is current, as the pointer does not outlive the reset.
      // Keeping the string outside the loop lets its buffer be reused.
      name.assign(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
      // Columns count from 0: name was read above, display_name at 1 is passed over, and 2 to 14
      // run from type to exit_code.
      for (int column = 2; column < 15; ++column) benchmark::DoNotOptimize(sqlite3_column_int64(select, column));
    }
    // Ends the read and makes the statement ready to be bound again; binding a statement that is
    // still on a row fails.
    sqlite3_reset(select);
    benchmark::DoNotOptimize(name);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
}
BENCHMARK(BM_SqlitePreparedSelectOfService);

}  // namespace
