/*
 * Undoes what connecting leaves behind in the database layer's shared process state.
 */
#include "support/DatabaseProcessReset.h"

#include "database/DatabaseProcessState.h"
#include "database/PooledConnection.h"

namespace kr::test {

void EmptyPool() {
  auto& state = Database::ProcessState();
  // The pool holds plain pointers, so clearing it alone would leak the connections.
  for (Database::CPooledConnection* connection : state.pool) delete connection;
  state.pool.clear();
}

void ResetDatabaseProcessState() {
  auto& state = Database::ProcessState();
  EmptyPool();
  delete state.poolLock.exchange(nullptr);
  state.firstConnect.store(0);
}

}  // namespace kr::test
