// The database layer's state that lives once per process: the first-connect flag (0 at
// load, set to 1 once after the first successful connect and never cleared), the pool
// lock (created at that moment, kept until the process ends) and the pool of idle open
// connections (touched only under that lock, newest at the back).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "mfc/Sync.h"

namespace Database {

class CPooledConnection;

struct DatabaseProcessState {
  std::atomic<std::int32_t> firstConnect{0};
  std::atomic<CCriticalSection*> poolLock{nullptr};
  std::deque<CPooledConnection*> pool;
};

// The one instance of the process. It is never destroyed: sessions still pooled when
// the library unloads are left to the end of the process rather than closed there.
DatabaseProcessState& ProcessState();

inline bool FirstConnectDone() { return ProcessState().firstConnect.load() != 0; }

}  // namespace Database
