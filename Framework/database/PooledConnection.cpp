/*
 * Hands out kit connections by owner and keeps returned ones in a process-wide list under one
 * lock. A release puts an eligible connection at the end of the list, and an acquire searches from
 * that end before it builds a new, unconnected one. Until CreatePoolLock has run there is no lock,
 * so nothing is pooled and a released connection is deleted.
 */
#include "database/PooledConnection.h"

#include <memory>
#include <utility>

#include "database/DatabaseProcessState.h"
#include "database/SQLDB.h"
#include "win32/Time.h"

namespace Database {

namespace {

// How long after its last stamp a connection may still go back to the pool.
constexpr DWORD kPoolableMilliseconds = 15000;

CPooledConnection* TakeFromPool(const ConnectionOwner& owner) {
  auto& state = ProcessState();
  CCriticalSection* const lock = state.poolLock.load();
  if (!lock) return nullptr;
  CSingleLock guard(lock);
  if (!guard.Lock(INFINITE)) return nullptr;
  for (auto it = state.pool.rbegin(); it != state.pool.rend(); ++it) {
    if ((*it)->Owner() != owner) continue;
    CPooledConnection* const found = *it;
    // The base of a reverse iterator lies one element further on, hence the extra step: for a
    // match at index 1 of 3, it.base() is index 2 and std::next(it).base() is index 1.
    state.pool.erase(std::next(it).base());
    return found;
  }
  return nullptr;
}

bool PutIntoPool(CPooledConnection* connection) {
  auto& state = ProcessState();
  CCriticalSection* const lock = state.poolLock.load();
  if (!lock) return false;
  CSingleLock guard(lock);
  if (!guard.Lock(INFINITE)) return false;
  state.pool.push_back(connection);
  return true;
}

// The age is taken as the tick count's difference, so that a stamp just before the tick
// count wraps still counts as recent.
bool MayBePooled(const CPooledConnection& connection) {
  // Unsigned arithmetic: a stamp of 0xFFFFFF00 read at tick 0x100 gives 0x200, or 512 ms.
  const DWORD age = GetTickCount() - connection.LastUse();
  return connection.isConnected() && age <= kPoolableMilliseconds && !connection.IsBroken();
}

}  // namespace

CPooledConnection::CPooledConnection(ConnectionOwner owner) : lastUse_(GetTickCount()), owner_(std::move(owner)) {}

void CPooledConnection::Stamp() { lastUse_ = GetTickCount(); }

CPooledConnection* AcquirePooledConnection(const CSQLDB& requester) {
  ConnectionOwner owner = requester.Owner();
  if (CPooledConnection* const pooled = TakeFromPool(owner)) return pooled;

  // The smart pointer frees the connection when setting an option throws.
  auto connection = std::make_unique<CPooledConnection>(std::move(owner));
  connection->setOption("UseAPI") = "OLEDB";
  connection->setClient(SA_SQLServer_Client);
  if (requester.multiSubnetFailover_) {
    connection->setOption("DBPROP_INIT_PROVIDERSTRING") = "MultiSubnetFailover=Yes";
    connection->setOption("SSPROP_INIT_MULTISUBNETFAILOVER") = "VARIANT_TRUE";
  }
  if (!FirstConnectDone()) connection->setOption("SQL_ATTR_CONNECTION_POOLING") = "SQL_CP_ONE_PER_HENV";
  return connection.release();
}

void ReleasePooledConnection(CPooledConnection** holder) {
  if (!holder || !*holder) return;
  CPooledConnection* const connection = std::exchange(*holder, nullptr);
  // Once in the pool, the connection may be taken by another thread, so it is not touched again
  // here.
  if (MayBePooled(*connection) && PutIntoPool(connection)) return;
  delete connection;
}

void CreatePoolLock() {
  auto* lock = new CCriticalSection;
  CCriticalSection* expected = nullptr;
  // A later call finds the pointer set and deletes its own lock, so the lock in use is never
  // replaced.
  if (!ProcessState().poolLock.compare_exchange_strong(expected, lock)) delete lock;
}

}  // namespace Database
