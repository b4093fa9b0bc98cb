/*
 * Holds the process's one database state and, on destruction, deletes the idle connections before
 * the pool lock.
 */
#include "database/DatabaseProcessState.h"

#include "database/PooledConnection.h"

namespace Database {

DatabaseProcessState::~DatabaseProcessState() {
  for (CPooledConnection* connection : pool) delete connection;
  delete poolLock.load();
}

DatabaseProcessState& ProcessState() {
  static DatabaseProcessState state;
  return state;
}

}  // namespace Database
