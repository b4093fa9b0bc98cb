// The Service Control Manager's database of the emulated machine: each service's
// configuration, its state, and how it behaves over time on the machine's clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/SqliteDb.h"

namespace kr::machine::services {

// How a service behaves when it is started and stopped.
struct Behaviour {
  std::int64_t startMs = 0;   // time in the start-pending state
  std::int64_t stopMs = 0;    // time in the stop-pending state; kNever: it never stops
  bool failsToStart = false;  // the start ends stopped, with an exit code, not running
  bool acceptsStop = true;    // false: a stop control is refused
};

inline constexpr std::int64_t kNever = -1;

struct Config {
  std::string name;  // the key name
  std::string displayName;
  std::uint32_t type = 0x10;  // SERVICE_WIN32_OWN_PROCESS
  std::uint32_t startType = 3;
  std::uint32_t errorControl = 1;
  std::string binaryPath;
  std::string account = "LocalSystem";
  Behaviour behaviour;
};

// The state a service was left in by its last start or stop.
struct Stored {
  Config config;
  std::uint32_t settledState = 1;  // SERVICE_STOPPED or SERVICE_RUNNING
  std::uint32_t pending = 0;       // 0, SERVICE_START_PENDING or SERVICE_STOP_PENDING
  std::int64_t pendingSinceMs = 0;
  std::uint32_t exitCode = 0;
};

// The status as SERVICE_STATUS reports it at one instant.
struct Status {
  std::uint32_t currentState = 1;
  std::uint32_t controlsAccepted = 0;
  std::uint32_t win32ExitCode = 0;
  std::uint32_t checkPoint = 0;
  std::uint32_t waitHint = 0;
};

// Windows' exit code of a service process that ended while starting.
inline constexpr std::uint32_t kStartFailureExitCode = 1067;
// Windows' exit code of a stopped service that was never started.
inline constexpr std::uint32_t kNeverStartedExitCode = 1077;

// The status of a stored service at the instant now; pure, so states move on with the
// clock without any writer.
KRAPI Status statusAt(const Stored& service, std::int64_t nowMs);

KRAPI std::optional<Stored> find(SqliteDb& db, const std::string& name);
KRAPI std::vector<Stored> all(SqliteDb& db);
// False when a service of that name (or display name) exists already.
KRAPI bool create(SqliteDb& db, const Config& config, bool running);
// False when no service has the name.
KRAPI bool remove(SqliteDb& db, const std::string& name);
KRAPI void writeConfig(SqliteDb& db, const Config& config);
// Records a start or a stop that begins at nowMs, from the status the service has then.
KRAPI void beginStart(SqliteDb& db, const Stored& service, std::int64_t nowMs);
KRAPI void beginStop(SqliteDb& db, const Stored& service, std::int64_t nowMs);

}  // namespace kr::machine::services
