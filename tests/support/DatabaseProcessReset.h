// The database layer keeps its pool, pool lock and first-connect flag for the process;
// tests that connect give them back their state at load, so that no test inherits the
// connections of the one before.
#pragma once

namespace kr::test {

// Gives the database layer's process-wide state its state at load: pooled connections
// closed, no pool lock, first-connect flag 0. Only tests have it; the library never
// resets what happens once per process.
void ResetDatabaseProcessState();
// Closes the connections in the pool.
void EmptyPool();

}  // namespace kr::test
