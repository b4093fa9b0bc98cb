// A debug message through a KRLogger against the same message through a bare POCO logger
// on the same chain and file, and a message that the level drops. The file's writes make
// single runs noisy: compare with --benchmark_enable_random_interleaving=true
// --benchmark_repetitions=10.
#include <Poco/Logger.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "KRLogger/KRLogger.h"
#include "machine/Machine.h"

namespace {

namespace fs = std::filesystem;

// A fresh machine in a temporary folder, with logging set up, for the whole program.
class BenchMachine {
 public:
  BenchMachine() {
    std::string pattern = (fs::temp_directory_path() / "krbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    root_ = pattern;
    kr::machine::Machine::init((root_ / "machine").string());
    kr::machine::Machine::use((root_ / "machine").string());
    KRLogger("Bench").Trace("sets up logging");
  }
  ~BenchMachine() {
    kr::machine::Machine::release();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

 private:
  fs::path root_;
};

void EnsureMachine() { static BenchMachine machine; }

constexpr const char* kFormat = "Connected to %s with protocol %d in %d ms";
constexpr const char* kServer = "SQLSRV01\\KRV";

void BM_DebugThroughKRLogger(benchmark::State& state) {
  EnsureMachine();
  KRLogger logger("Database");
  for (auto _ : state) logger.Debug(kFormat, kServer, 2, 15);
}
BENCHMARK(BM_DebugThroughKRLogger);

// The same message through POCO's logger of the same channel and chain, formatted from
// the same format and arguments as a POCO user would: into a buffer, then as a string.
void BM_DebugThroughBarePocoLogger(benchmark::State& state) {
  EnsureMachine();
  Poco::Logger& logger = Poco::Logger::get("Database");
  for (auto _ : state) {
    char text[151];
    std::snprintf(text, sizeof text, kFormat, kServer, 2, 15);
    logger.debug(text);
  }
}
BENCHMARK(BM_DebugThroughBarePocoLogger);

void BM_DroppedTraceThroughKRLogger(benchmark::State& state) {
  EnsureMachine();
  KRLogger logger("Database");
  for (auto _ : state) logger.Trace(kFormat, kServer, 2, 15);
}
BENCHMARK(BM_DroppedTraceThroughKRLogger);

void BM_DroppedWideTraceThroughKRLogger(benchmark::State& state) {
  EnsureMachine();
  KRLogger logger("Directory");
  for (auto _ : state) logger.Trace(u"Service %s on %s", u"ZERedeviva", u"PC01");
}
BENCHMARK(BM_DroppedWideTraceThroughKRLogger);

}  // namespace
