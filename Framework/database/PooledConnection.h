// The kit connections that database objects hold, and the process-wide pool through
// which short-lived objects reuse the open sessions of earlier ones.
#pragma once

#include <cstdint>
#include <string>

#include "sqlkit/SQLAPI.h"
#include "win32/Types.h"

namespace Database {

class CSQLDB;

// Whom a connection was opened for. A pooled connection goes only to an object with the
// same server, instance, database and login; for a Windows login the login is the
// identity of the thread that opened it.
struct ConnectionOwner {
  std::u16string server;
  std::u16string instance;
  std::u16string database;
  std::int32_t sqlLogin = 0;
  std::u16string user;
  std::u16string password;
  std::u16string windowsIdentity;

  bool operator==(const ConnectionOwner&) const = default;
};

class CPooledConnection : public SAConnection {
 public:
  explicit CPooledConnection(ConnectionOwner owner);

  bool IsBroken() const { return broken_; }
  void SetBroken(bool broken) { broken_ = broken; }
  // Stamps the last-use time with the current tick count.
  void Stamp();
  DWORD LastUse() const { return lastUse_; }
  const ConnectionOwner& Owner() const { return owner_; }

 private:
  bool broken_ = false;
  DWORD lastUse_;
  ConnectionOwner owner_;
};

// A connection for the requester: the most recently returned idle one opened for the
// same owner, else a new one, not yet connected. Kit errors while setting up a new
// connection reach the caller.
CPooledConnection* AcquirePooledConnection(const CSQLDB& requester);
// Gives the held connection back: into the pool when it is open, not broken and was
// stamped within the last 15 seconds; otherwise it is deleted. The pointer becomes null.
void ReleasePooledConnection(CPooledConnection** holder);

// Called once, right after the first successful connect of the process.
void CreatePoolLock();

}  // namespace Database
