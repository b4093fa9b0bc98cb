// Cost of the stand-ins' hot calls on an emulated machine, beside a prepared SQLite
// select of the same registry row on the same state database.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "machine/Machine.h"
#include "machine/RegistryStore.h"
#include "msi/Msi.h"
#include "msi/Session.h"
#include "support/TemporaryMachine.h"
#include "win32/Registry.h"

namespace {

using kr::machine::Machine;

// Times single calls of the installer property and registry functions on a fresh emulated machine.
// BenchMachine stores one text value under the product key; one benchmark reads it back with
// RegQueryValueExW, and another reads the same row from machine.db over its own SQLite connection,
// so the two can be set side by side. Machines, sessions and statements are set up before the
// timed loops.
constexpr const char16_t* kKey = u"SOFTWARE\\Corvane\\Tallyvane";
constexpr const char16_t* kValue = u"LogLocation";
constexpr const char16_t* kData = u"D:\\Tallyvane\\Logs";

// A fresh machine holding the product key with one value.
class BenchMachine {
 public:
  BenchMachine() {
    // The order matters: the first call fills key_, which the second writes under. The size is in
    // bytes with the terminator, so the 17 characters of kData give (17 + 1) * 2 = 36.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                        nullptr, &key_, nullptr) != ERROR_SUCCESS ||
        RegSetValueExW(key_, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(kData),
                       (std::char_traits<char16_t>::length(kData) + 1) * sizeof(WCHAR)) != ERROR_SUCCESS)
      throw std::runtime_error("cannot prepare the registry");
  }
  ~BenchMachine() { RegCloseKey(key_); }
  HKEY key() const { return key_; }
  const std::string& root() const { return machine_.root(); }

 private:
  // Outlives the key: the destructor body closes key_ first, and only then is this member
  // destroyed and its folder removed.
  TemporaryMachine machine_;
  HKEY key_ = nullptr;
};

void BM_MsiGetPropertyW(benchmark::State& state) {
  BenchMachine machine;
  const MSIHANDLE session = kr::msi::openSession({{u"KR_LOGS_FOLDER", kData}, {u"KR_SQL_SERVER", u"PC01\\KRV"}});
  WCHAR value[260];
  for (auto _ : state) {
    // Goes in as the buffer's capacity in characters and comes back as the text's length. Without
    // a new 260 each time, the second call would offer room for 17 characters, too few for the
    // text and its terminator.
    DWORD size = 260;
    benchmark::DoNotOptimize(MsiGetPropertyW(session, u"KR_LOGS_FOLDER", value, &size));
    benchmark::DoNotOptimize(value);
  }
  kr::msi::closeSession(session);
}
BENCHMARK(BM_MsiGetPropertyW);

void BM_RegQueryValueExW(benchmark::State& state) {
  BenchMachine machine;
  BYTE data[520];
  for (auto _ : state) {
    DWORD type = 0;
    // Reset for the same reason as in the property benchmark, but counted in bytes here.
    DWORD size = sizeof data;
    benchmark::DoNotOptimize(RegQueryValueExW(machine.key(), kValue, nullptr, &type, data, &size));
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_RegQueryValueExW);

void BM_RegSetValueExW(benchmark::State& state) {
  BenchMachine machine;
  DWORD level = 0;
  for (auto _ : state) {
    // Gives each write a value different from the one before.
    ++level;
    benchmark::DoNotOptimize(
        RegSetValueExW(machine.key(), u"LogLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), sizeof level));
  }
}
BENCHMARK(BM_RegSetValueExW);

// The same row read straight from the state database with a statement prepared once.
void BM_SqlitePreparedSelect(benchmark::State& state) {
  BenchMachine machine;
  // The dereference relies on BenchMachine having created this key. Finding the id once keeps the
  // path lookup out of the timed select.
  const auto keyId = *kr::machine::registry::findPath(
      Machine::current().db(), kr::machine::registry::Root::LocalMachine, "SOFTWARE\\Corvane\\Tallyvane");
  sqlite3* db = nullptr;
  sqlite3_open_v2((machine.root() + "/machine.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v3(db, "SELECT type, data FROM reg_values WHERE key = ?1 AND name = ?2", -1,
                     SQLITE_PREPARE_PERSISTENT, &select, nullptr);
  BYTE data[520];
  for (auto _ : state) {
    // Bindings survive a reset, so binding again is not needed for the result; it puts the cost of
    // passing the arguments into the measurement.
    sqlite3_bind_int64(select, 1, keyId);
    sqlite3_bind_text(select, 2, "LogLocation", -1, SQLITE_STATIC);
    if (sqlite3_step(select) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int(select, 0));
      const int size = sqlite3_column_bytes(select, 1);
      // Copied before the reset, because the blob pointer is valid only until the statement is
      // stepped, reset or finalized.
      std::memcpy(data, sqlite3_column_blob(select, 1), static_cast<std::size_t>(size));
    }
    sqlite3_reset(select);
    benchmark::DoNotOptimize(data);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
}
BENCHMARK(BM_SqlitePreparedSelect);

}  // namespace
