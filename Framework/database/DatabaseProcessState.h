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
  // Closes the connections still pooled and frees the lock, when the library unloads.
  ~DatabaseProcessState();

  std::atomic<std::int32_t> firstConnect{0};
  std::atomic<CCriticalSection*> poolLock{nullptr};
  std::deque<CPooledConnection*> pool;
};

// The one instance of the process, destroyed with the library's other static objects, so
// that an unloaded library leaves nothing behind that nobody can reach; the sessions
// still pooled are closed then.
DatabaseProcessState& ProcessState();

inline bool FirstConnectDone() { return ProcessState().firstConnect.load() != 0; }

}  // namespace Database
