#include "database/SQLDB.h"

#include "crt/WideFormat.h"
#include "database/CallingIdentity.h"
#include "database/DatabaseProcessState.h"
#include "database/PooledConnection.h"

namespace Database {

namespace {

void ReplaceWhenGiven(std::u16string& stored, LPCWSTR text) {
  if (text && *text) stored = text;
}

// Native codes that mean the session is no longer usable: no code at all, a pipe or
// network name gone, a time-out, a reset or refused connection, a failed login, E_FAIL.
bool IsBrokenConnectionCode(std::int32_t code) {
  switch (code) {
    case 0:
    case 2:
    case 64:
    case 233:
    case 258:
    case 10054:
    case 10061:
    case 18456:
    case static_cast<std::int32_t>(0x80004005):
      return true;
    default:
      return false;
  }
}

}  // namespace

CSQLDB::CSQLDB(LPCWSTR server, LPCWSTR instance, LPCWSTR database, ConnectionProtocol protocol) {
  SetServer(server, instance, database, 0, protocol);
  autoClose_ = true;
}

CSQLDB::CSQLDB(LPCWSTR server, LPCWSTR instance, LPCWSTR database, LPCWSTR user, LPCWSTR password) {
  SetServer(server, instance, database, 0, ConnectionProtocolUnspecified);
  SetCredentials(user, password);
  autoClose_ = false;
}

CSQLDB::~CSQLDB() { ReleaseConnection(); }

void CSQLDB::SetServer(LPCWSTR server, LPCWSTR instance, LPCWSTR database, std::int32_t failover,
                       ConnectionProtocol protocol) {
  ReplaceWhenGiven(server_, server);
  ReplaceWhenGiven(instance_, instance);
  ReplaceWhenGiven(database_, database);
  multiSubnetFailover_ = failover;
  protocol_ = protocol;
}

void CSQLDB::SetCredentials(LPCWSTR user, LPCWSTR password) {
  sqlLogin_ = 1;
  ReplaceWhenGiven(user_, user);
  ReplaceWhenGiven(password_, password);
  ReconnectWithNewLogin();
}

void CSQLDB::SetTrusted() {
  sqlLogin_ = 0;
  user_.clear();
  password_.clear();
  ReconnectWithNewLogin();
}

void CSQLDB::ReleaseConnection() {
  delete command_;
  command_ = nullptr;
  ReleasePooledConnection(&connection_);
}

// An open connection belongs to the old login: it is given back (it may stay pooled for
// that login) and replaced at once by one for the new login. A connection held but not
// yet opened, and the statement on it, stay: the next connect attempt swaps it for one
// of the new login.
void CSQLDB::ReconnectWithNewLogin() {
  if (!HoldsOpenConnection()) return;
  ReleaseConnection();
  Connect();
}

ConnectionOwner CSQLDB::Owner() const {
  return ConnectionOwner{server_,
                         instance_,
                         database_,
                         sqlLogin_,
                         user_,
                         password_,
                         sqlLogin_ ? std::u16string() : CallingWindowsIdentity()};
}

bool CSQLDB::HoldsOpenConnection() const { return connection_ && connection_->isConnected(); }

SACommand* CSQLDB::GetCommand() {
  if (command_) return command_;
  command_ = new SACommand;
  AttachCommand();
  return command_;
}

// A connection that cannot be set up is recorded like any kit error; the statement
// then stays detached, and running it fails in the kit.
void CSQLDB::AttachCommand() {
  if (!connection_) {
    try {
      connection_ = AcquirePooledConnection(*this);
    } catch (SAException& exception) {
      HandleException(exception);
      return;
    }
  }
  connection_->Stamp();
  command_->setConnection(connection_);
}

// Records the error without creating a statement or taking a connection: the text of the
// current statement, or an empty text when there is none.
void CSQLDB::HandleException(SAException& exception) {
  const std::int32_t code = exception.ErrNativeCode();
  lastNativeError_ = code;
  const std::u16string commandText = command_ ? command_->CommandText() : std::u16string();
  const std::u16string errorText = exception.ErrText();
  lastErrorText_ = kr::formatWide(u"%s (%d) ON COMMAND '%s'", errorText.c_str(), code, commandText.c_str());
  const bool broken = FirstConnectDone() && IsBrokenConnectionCode(code);
  if (connection_) connection_->SetBroken(broken);
  OnError(errorText.c_str(), commandText.c_str(), code, broken);
}

void CSQLDB::ReportFailure(const std::u16string& text) {
  lastErrorText_ = text;
  OnError(lastErrorText_.c_str(), nullptr, 0, false);
}

void CSQLDB::OnError(LPCWSTR, LPCWSTR, std::int32_t, bool) {}

bool CSQLDB::OnConnected() {
  databaseVersion_ = 0;
  return false;
}

void CSQLDB::OnFirstConnect() {}

}  // namespace Database
