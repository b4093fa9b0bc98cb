/*
 * Keeps simulated services in one SQLite table and works out their state from the clock instead of
 * running anything. beginStart() and beginStop() only record which transition began and when;
 * statusAt() compares the time since then with the service's configured durations and reports a
 * pending or a settled state. Nothing here rewrites the row when a transition ends, so the current
 * state has to be asked of statusAt() and not read from the stored fields.
 */
#include "machine/ServiceStore.h"

#include "machine/MachineModule.h"

namespace kr::machine::services {

namespace {

// These are the Windows service state numbers, reported to callers unchanged. None of them is 0,
// which lets 0 in the pending column mean that no transition was begun.
constexpr std::uint32_t kStopped = 1;
constexpr std::uint32_t kStartPending = 2;
constexpr std::uint32_t kStopPending = 3;
constexpr std::uint32_t kRunning = 4;
constexpr std::uint32_t kAcceptStop = 1;
constexpr std::uint32_t kPollMs = 500;

void createSchema(SqliteDb& db) {
  db.exec(
      "CREATE TABLE services("
      " name TEXT PRIMARY KEY COLLATE NOCASE, display_name TEXT NOT NULL COLLATE NOCASE,"
      " type INTEGER NOT NULL, start_type INTEGER NOT NULL, error_control INTEGER NOT NULL,"
      " binary_path TEXT NOT NULL, account TEXT NOT NULL,"
      " start_ms INTEGER NOT NULL, stop_ms INTEGER NOT NULL,"
      " fails_to_start INTEGER NOT NULL, accepts_stop INTEGER NOT NULL,"
      " settled_state INTEGER NOT NULL, pending INTEGER NOT NULL, pending_since_ms INTEGER NOT NULL,"
      " exit_code INTEGER NOT NULL)");
}

// The services of a Windows Server that setup touches, in their usual states.
void initDefaults(SqliteDb& db) {
  Config spooler{"Spooler", "Print Spooler", 0x110, 2, 1, "C:\\Windows\\System32\\spoolsv.exe", "LocalSystem", {}};
  // Starts in 1500 ms, stops in 1000 ms, does not fail to start and accepts a stop.
  spooler.behaviour = {1500, 1000, false, true};
  create(db, spooler, true);
  Config state{"aspnet_state",
               "ASP.NET State Service",
               0x10,
               3,
               1,
               "C:\\Windows\\Microsoft.NET\\Framework64\\v4.0.30319\\aspnet_state.exe",
               "NT AUTHORITY\\NetworkService",
               {}};
  state.behaviour = {1000, 500, false, true};
  create(db, state, false);
}

const ModuleRegistration registration{{"services", createSchema, initDefaults, 10}};

// readRow() picks these columns by position, so a change to this list has to be made there as
// well.
constexpr const char* kColumns =
    "SELECT name, display_name, type, start_type, error_control, binary_path, account, start_ms, stop_ms,"
    " fails_to_start, accepts_stop, settled_state, pending, pending_since_ms, exit_code FROM services";

Stored readRow(const Statement& row) {
  Stored service;
  auto& c = service.config;
  c.name = row.text(0);
  c.displayName = row.text(1);
  c.type = static_cast<std::uint32_t>(row.integer(2));
  c.startType = static_cast<std::uint32_t>(row.integer(3));
  c.errorControl = static_cast<std::uint32_t>(row.integer(4));
  c.binaryPath = row.text(5);
  c.account = row.text(6);
  c.behaviour = {row.integer(7), row.integer(8), row.integer(9) != 0, row.integer(10) != 0};
  service.settledState = static_cast<std::uint32_t>(row.integer(11));
  service.pending = static_cast<std::uint32_t>(row.integer(12));
  service.pendingSinceMs = row.integer(13);
  service.exitCode = static_cast<std::uint32_t>(row.integer(14));
  return service;
}

Status settled(std::uint32_t state, const Behaviour& behaviour, std::uint32_t exitCode) {
  Status status;
  status.currentState = state;
  // A stop is accepted only while running, and only by a service configured to accept it; the exit
  // code is likewise reported only once stopped.
  status.controlsAccepted = state == kRunning && behaviour.acceptsStop ? kAcceptStop : 0;
  status.win32ExitCode = state == kStopped ? exitCode : 0;
  return status;
}

Status pendingStatus(std::uint32_t state, std::int64_t elapsedMs, std::int64_t durationMs) {
  Status status;
  status.currentState = state;
  // The check point grows by one every 500 ms, so a polling caller sees progress. At 1200 ms of a
  // 1500 ms start it is 1200 / 500 + 1 = 3 with a wait hint of 1500; a 200 ms duration would hint
  // 500, and a negative one 30000.
  status.checkPoint = static_cast<std::uint32_t>(elapsedMs / kPollMs + 1);
  status.waitHint = static_cast<std::uint32_t>(durationMs < 0 ? 30000 : std::max<std::int64_t>(durationMs, kPollMs));
  return status;
}

// Binds a configuration to the parameters ?1 to ?11, in the order of the table's columns.
Statement& bindConfig(Statement& statement, const Config& c) {
  // The name comes first so that one binding serves both statements: ?1 is the first column in the
  // insert and the WHERE key in the update.
  return statement.bind(1, c.name)
      .bind(2, c.displayName)
      .bind(3, static_cast<std::int64_t>(c.type))
      .bind(4, static_cast<std::int64_t>(c.startType))
      .bind(5, static_cast<std::int64_t>(c.errorControl))
      .bind(6, c.binaryPath)
      .bind(7, c.account)
      .bind(8, c.behaviour.startMs)
      .bind(9, c.behaviour.stopMs)
      .bind(10, static_cast<std::int64_t>(c.behaviour.failsToStart))
      .bind(11, static_cast<std::int64_t>(c.behaviour.acceptsStop));
}

void writeState(SqliteDb& db, const std::string& name, std::uint32_t settledState, std::uint32_t pending,
                std::int64_t sinceMs) {
  std::lock_guard lock(db.mutex());
  // Clearing exit_code drops the never-started code that create() gave a stopped service.
  db.prepare(
        "UPDATE services SET settled_state = ?2, pending = ?3, pending_since_ms = ?4, exit_code = 0 WHERE name = ?1")
      .bind(1, name)
      .bind(2, static_cast<std::int64_t>(settledState))
      .bind(3, static_cast<std::int64_t>(pending))
      .bind(4, sinceMs)
      .run();
}

}  // namespace

Status statusAt(const Stored& service, std::int64_t nowMs) {
  const auto& behaviour = service.config.behaviour;
  const std::int64_t elapsed = nowMs - service.pendingSinceMs;
  // With a start begun at 10000 and startMs 1500, the service is start-pending up to 11499. From
  // 11500 on it is running, or stopped with the start failure code if it is set to fail.
  if (service.pending == kStartPending) {
    if (elapsed < behaviour.startMs) return pendingStatus(kStartPending, elapsed, behaviour.startMs);
    return behaviour.failsToStart ? settled(kStopped, behaviour, kStartFailureExitCode)
                                  : settled(kRunning, behaviour, 0);
  }
  if (service.pending == kStopPending) {
    // A stop time of kNever keeps the service stop-pending for good.
    if (behaviour.stopMs == kNever || elapsed < behaviour.stopMs)
      return pendingStatus(kStopPending, elapsed, behaviour.stopMs);
    return settled(kStopped, behaviour, 0);
  }
  // Reached only while no transition has been recorded, so it reports the state and exit code that
  // create() stored.
  return settled(service.settledState, behaviour, service.exitCode);
}

std::optional<Stored> find(SqliteDb& db, const std::string& name) {
  std::lock_guard lock(db.mutex());
  auto row = db.prepare(std::string(kColumns) + " WHERE name = ?1").bind(1, name);
  if (!row.step()) return std::nullopt;
  return readRow(row);
}

std::vector<Stored> all(SqliteDb& db) {
  std::lock_guard lock(db.mutex());
  std::vector<Stored> services;
  auto rows = db.prepare(std::string(kColumns) + " ORDER BY name");
  while (rows.step()) services.push_back(readRow(rows));
  return services;
}

bool create(SqliteDb& db, const Config& c, bool running) {
  std::lock_guard lock(db.mutex());
  // Names and display names share one namespace: once "Print Spooler" is a display name, a service
  // named "print spooler" is refused. The lock covers the check and the insert, so two callers
  // cannot both find a name free.
  auto taken = db.prepare("SELECT 1 FROM services WHERE name IN (?1, ?2) OR display_name IN (?1, ?2)")
                   .bind(1, c.name)
                   .bind(2, c.displayName);
  if (taken.step()) return false;
  // Without a column list the values must follow the table's column order. The two literal zeros
  // are pending and pending_since_ms, so a new service begins settled.
  auto insert = db.prepare("INSERT INTO services VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0, 0, ?13)");
  bindConfig(insert, c)
      .bind(12, static_cast<std::int64_t>(running ? kRunning : kStopped))
      .bind(13, static_cast<std::int64_t>(running ? 0 : kNeverStartedExitCode))
      .run();
  return true;
}

bool remove(SqliteDb& db, const std::string& name) {
  std::lock_guard lock(db.mutex());
  db.prepare("DELETE FROM services WHERE name = ?1").bind(1, name).run();
  return db.changes() > 0;
}

// Leaves the state columns alone, but statusAt() applies the new durations and flags to a
// transition already recorded. An unknown name changes nothing.
void writeConfig(SqliteDb& db, const Config& c) {
  std::lock_guard lock(db.mutex());
  auto update = db.prepare(
      "UPDATE services SET display_name = ?2, type = ?3, start_type = ?4, error_control = ?5, binary_path = ?6,"
      " account = ?7, start_ms = ?8, stop_ms = ?9, fails_to_start = ?10, accepts_stop = ?11 WHERE name = ?1");
  bindConfig(update, c).run();
}

void beginStart(SqliteDb& db, const Stored& service, std::int64_t nowMs) {
  // The current state is not checked here, and a second call restarts the clock. nowMs must come
  // from the same clock that is later given to statusAt().
  writeState(db, service.config.name, kStopped, kStartPending, nowMs);
}

void beginStop(SqliteDb& db, const Stored& service, std::int64_t nowMs) {
  writeState(db, service.config.name, kRunning, kStopPending, nowMs);
}

}  // namespace kr::machine::services
