// Named fault points: a test or the host arms one ("IsWow64Process", "sql.connect.np" …)
// with an error code and a number of times, and the stand-in that owns it fails that way.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "win32/Types.h"

namespace kr::machine {

struct Fault {
  std::string name;
  std::int64_t code;
  // How many more calls fail; -1 for every call until cleared.
  std::int64_t remaining;
};

// Arms a fault point on the current machine.
KRAPI void armFault(const std::string& name, std::int64_t code, std::int64_t times = -1);
KRAPI void clearFault(const std::string& name);
KRAPI void clearAllFaults();
KRAPI std::vector<Fault> listFaults();

// Called by a stand-in at its fault point: the armed code, counted down, or nothing.
KRAPI std::optional<std::int64_t> takeFault(const std::string& name);

// Changes each time this process arms or clears a fault point. A
// stand-in on a hot path may skip takeFault while it is unchanged since takeFault last
// found its point unarmed; points armed by another process then reach it at its next
// fresh start (a new session, a new process).
KRAPI std::uint64_t faultGeneration();

// A fault point on a hot path, checked with takeFault only after this process armed or
// cleared a point, or while it may have turns left; keep one per point for the process.
class KRAPI CachedFaultPoint {
 public:
  explicit CachedFaultPoint(const char* name) : name_(name) {}
  std::optional<std::int64_t> take();

 private:
  const char* name_;
  std::atomic<std::uint64_t> seen_{0};
  std::atomic<bool> mayBeArmed_{true};
};

}  // namespace kr::machine
