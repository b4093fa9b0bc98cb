#include "database/ConnectionString.h"
#include "database/DatabaseProcessState.h"
#include "database/PooledConnection.h"
#include "database/SQLDB.h"

namespace Database {

bool CSQLDB::ConnectWithProtocol(ConnectionProtocol protocol) {
  const std::u16string connectionString = BuildConnectionString(protocol, server_, instance_, database_);
  try {
    // A connection held but never opened may have been taken for other settings or under
    // another identity; it must not open a session that the pool would file wrongly.
    if (connection_ && !connection_->isConnected() && connection_->Owner() != Owner()) {
      if (command_) command_->setConnection(nullptr);
      ReleasePooledConnection(&connection_);
    }
    if (!connection_) connection_ = AcquirePooledConnection(*this);
    connection_->Stamp();
    if (!connection_->isConnected()) {
      connection_->Stamp();
      connection_->Connect(connectionString, sqlLogin_ ? user_ : SAString(), sqlLogin_ ? password_ : SAString(),
                           SA_SQLServer_Client, nullptr);
    }
    protocol_ = protocol;
    return true;
  } catch (SAException& exception) {
    HandleException(exception);
    return false;
  }
}

bool CSQLDB::Connect() {
  lastNativeError_ = 0;
  if (HoldsOpenConnection()) return true;
  if (protocol_ != 0) ConnectWithProtocol(protocol_);
  for (const auto fallback : {ConnectionProtocolNamedPipes, ConnectionProtocolTcpIp, ConnectionProtocolUnspecified})
    if (!HoldsOpenConnection()) ConnectWithProtocol(fallback);
  if (!HoldsOpenConnection()) return false;
  if (!FirstConnectDone()) AfterFirstConnectOfProcess();
  OnConnected();
  return true;
}

// The hook runs while the flag is still 0; the pool lock exists from the moment it is set.
void CSQLDB::AfterFirstConnectOfProcess() {
  OnFirstConnect();
  ProcessState().firstConnect.exchange(1);
  CreatePoolLock();
}

}  // namespace Database
