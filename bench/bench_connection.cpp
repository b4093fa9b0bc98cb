// The costs of the stored connection and of the main road's first database action:
// protecting and opening the SQL password, and SetServiceHasStartedInstalling end to end
// on the embedded Express instance, as the first database work of a process and later.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "CustomAction.h"
#include "database/DatabaseProcessState.h"
#include "machine/Machine.h"
#include "machine/RegistryStore.h"
#include "machine/SqliteDb.h"
#include "msi/Session.h"
#include "sqlkit/Instances.h"
#include "sqlkit/ProductDatabase.h"
#include "system/StoredPassword.h"
#include "win32/SystemInfo.h"

KR_CUSTOM_ACTION SetServiceHasStartedInstalling(MSIHANDLE install);

namespace {

namespace fs = std::filesystem;
namespace registry = kr::machine::registry;
using kr::machine::Machine;

// A default machine in a temporary folder, made current, removed at the end.
class BenchMachine {
 public:
  BenchMachine() {
    std::string pattern = (fs::temp_directory_path() / "krbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    folder_ = pattern;
    Machine::init(root());
    Machine::use(root());
  }
  ~BenchMachine() {
    Machine::release();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  BenchMachine(const BenchMachine&) = delete;
  BenchMachine& operator=(const BenchMachine&) = delete;
  std::string root() const { return folder_ + "/machine"; }

 private:
  std::string folder_;
};

kr::machine::SqliteDb openProductDatabase() {
  return kr::machine::SqliteDb(kr::sqlkit::findDatabase("KRV", "Tallyvane")->file,
                               kr::machine::SqliteDb::Mode::OpenExisting);
}

// Whether the action did its work: the row carries the installing flag.
bool thisServerMarked() {
  auto product = openProductDatabase();
  auto row = product.prepare("SELECT ConditionBits FROM Services");
  return row.step() && (row.integer(0) & 0x8) != 0;
}

// The machine after SetDatabaseConnection: the product database on KRV with this
// computer's row, and the product key pointing at it by Windows login.
void prepareMainRoad() {
  kr::sqlkit::createProductDatabase("KRV", "Tallyvane");
  auto& db = Machine::current().db();
  const std::string computer =
      registry::getString(db, registry::Root::LocalMachine, kr::machine::kComputerNameKey, "ComputerName");
  auto product = openProductDatabase();
  product.prepare("INSERT INTO Services(Type, Version, NetBIOSName, Active, ConditionBits) VALUES(3, '17.2', ?1, 1, 0)")
      .bind(1, computer)
      .run();
  const char* key = "SOFTWARE\\Corvane\\Tallyvane";
  registry::setString(db, registry::Root::LocalMachine, key, "Server", "(local)\\KRV");
  registry::setString(db, registry::Root::LocalMachine, key, "Database", "Tallyvane");
  registry::setDword(db, registry::Root::LocalMachine, key, "IsTrusted", 1);
}

// One machine for the main road, for the whole process: the pool and the caches of the
// process keep what they learnt about its database.
BenchMachine& mainRoadMachine() {
  static BenchMachine machine;
  static const bool prepared = (prepareMainRoad(), true);
  (void)prepared;
  return machine;
}

// The action's own time, without the session around it.
std::int64_t timeStartedInstalling() {
  const MSIHANDLE session = kr::msi::openSession({});
  const auto start = std::chrono::steady_clock::now();
  SetServiceHasStartedInstalling(session);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  kr::msi::closeSession(session);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
}

// The first connect of a process happens once per process, so every iteration is a new
// process: forked before this process has done any database work, it opens the machine,
// runs the action once and reports the action's time alone.
void BM_StartedInstalling_FirstOfProcess(benchmark::State& state) {
  if (Database::FirstConnectDone()) {
    state.SkipWithError("this process has connected already: run this benchmark first");
    return;
  }
  BenchMachine& machine = mainRoadMachine();
  Machine::release();
  for (auto _ : state) {
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child == 0) {
      close(report[0]);
      Machine::use(machine.root());
      const std::int64_t ns = timeStartedInstalling();
      _exit(write(report[1], &ns, sizeof ns) == sizeof ns ? 0 : 1);
    }
    close(report[1]);
    std::int64_t ns = 0;
    const bool reported = read(report[0], &ns, sizeof ns) == sizeof ns;
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the forked run did not report");
      break;
    }
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
  }
  Machine::use(machine.root());
  if (!thisServerMarked()) state.SkipWithError("the action did not mark the row");
}
BENCHMARK(BM_StartedInstalling_FirstOfProcess)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

// Later runs in the same process: cached settings and version, a pooled connection.
void BM_StartedInstalling_Later(benchmark::State& state) {
  mainRoadMachine();
  timeStartedInstalling();
  for (auto _ : state) benchmark::DoNotOptimize(timeStartedInstalling());
  if (!thisServerMarked()) state.SkipWithError("the action did not mark the row");
}
BENCHMARK(BM_StartedInstalling_Later)->Unit(benchmark::kMicrosecond);

void BM_ProtectString(benchmark::State& state) {
  BenchMachine machine;
  std::u16string stored;
  for (auto _ : state) {
    ProtectString(u"Pa55word!", u"kruser", stored);
    benchmark::DoNotOptimize(stored);
  }
}
BENCHMARK(BM_ProtectString);

void BM_UnprotectString(benchmark::State& state) {
  BenchMachine machine;
  std::u16string stored;
  ProtectString(u"Pa55word!", u"kruser", stored);
  std::u16string plain;
  for (auto _ : state) {
    if (!UnprotectString(stored, u"kruser", plain)) state.SkipWithError("the stored password did not open");
    benchmark::DoNotOptimize(plain);
  }
}
BENCHMARK(BM_UnprotectString);

}  // namespace
