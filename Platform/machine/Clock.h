// The machine's clock: the real clock, or a virtual one that Sleep advances at once.
#pragma once

#include <cstdint>

#include "win32/Types.h"

namespace kr::machine {

class Machine;

// Milliseconds since 1970-01-01 UTC on the machine's clock.
KRAPI std::int64_t nowMilliseconds();
// The same on the clock of a given machine (another machine of the network).
KRAPI std::int64_t nowMilliseconds(Machine& machine);
// Milliseconds since the machine started (what GetTickCount counts).
KRAPI std::uint64_t uptimeMilliseconds();
// Waits, or on a virtual clock moves the time on.
KRAPI void sleepMilliseconds(std::uint32_t ms);

// Switches the current machine to virtual time, starting at the given instant.
KRAPI void useVirtualClock(std::int64_t startMilliseconds);
KRAPI void useRealClock();
KRAPI bool clockIsVirtual();

}  // namespace kr::machine
