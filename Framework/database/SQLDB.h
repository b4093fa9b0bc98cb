// One conversation with an SQL Server database: where it is, how to log in, which
// protocol to try first, one pooled kit connection and one current statement. Every
// error of the kit is caught here and becomes the object's last error, a broken mark on
// its connection and a call of its error notification; no kit exception leaves it.
#pragma once

#include <cstdint>
#include <string>

#include "atl/Time.h"
#include "database/ConnectionProtocol.h"
#include "sqlkit/SQLAPI.h"
#include "win32/Types.h"

namespace Database {

class CPooledConnection;
class CSQLDB;
struct ConnectionOwner;

CPooledConnection* AcquirePooledConnection(const CSQLDB& requester);

class CSQLDB {
 public:
  // Windows login (the identity of the calling thread); AutoClose on.
  CSQLDB(LPCWSTR server, LPCWSTR instance, LPCWSTR database, ConnectionProtocol protocol);
  // SQL Server login; protocol unspecified, AutoClose off.
  CSQLDB(LPCWSTR server, LPCWSTR instance, LPCWSTR database, LPCWSTR user, LPCWSTR password);
  virtual ~CSQLDB();
  CSQLDB(const CSQLDB&) = delete;
  CSQLDB& operator=(const CSQLDB&) = delete;

  // Texts replace the stored ones only when not empty; failover and protocol always.
  void SetServer(LPCWSTR server, LPCWSTR instance, LPCWSTR database, std::int32_t failover,
                 ConnectionProtocol protocol);
  // Switch the login; an open connection is given back and the object connects again.
  void SetCredentials(LPCWSTR user, LPCWSTR password);
  void SetTrusted();

  bool ConnectWithProtocol(ConnectionProtocol protocol);
  bool Connect();

  // The current statement, created on the held connection when there is none.
  SACommand* GetCommand();
  void HandleException(SAException& exception);

  bool SetQuery(LPCWSTR text);
  bool CheckQueryClosed();
  void CloseQuery();
  bool Execute();
  bool FetchNext();

  std::u16string GetFieldString(LPCWSTR name);
  std::int32_t GetFieldLong(LPCWSTR name);
  CTime GetFieldDateTime(LPCWSTR name);
  bool GetColumnLong(int number, std::int32_t& value);
  bool GetColumnString(int number, std::u16string& text);

  bool BindLong(LPCWSTR name, std::int32_t value, bool nullIfZero);
  bool BindBool(LPCWSTR name, std::int32_t value);
  bool BindDateTime(LPCWSTR name, CTime time);
  bool BindString(LPCWSTR name, std::u16string value, bool nullIfEmpty);

  const std::u16string& GetLastErrorText() const { return lastErrorText_; }
  std::int32_t GetLastNativeError() const { return lastNativeError_; }
  std::int32_t GetDatabaseVersion() const { return databaseVersion_; }
  // Before the first connect the protocol to try first, then the one that last connected.
  virtual ConnectionProtocol GetProtocol() { return protocol_; }

 protected:
  // Called after every failure the object reports; commandText is null when no
  // statement is involved.
  virtual void OnError(LPCWSTR errorText, LPCWSTR commandText, std::int32_t nativeError, bool broken);
  // Called at the end of a connect that did not find the object's connection open.
  virtual bool OnConnected();
  // Called once per process, after its first successful connect.
  virtual void OnFirstConnect();

  // Records a failure of the object's own (no statement, no native error, not broken).
  void ReportFailure(const std::u16string& text);

  // Runs statements of the object's own (in the connect hooks, which a caller's Execute
  // can reach) while the caller's current statement, with its text and parameters, waits
  // aside; it is the current statement again afterwards.
  template <typename Work>
  void WithStatementAside(Work work) {
    struct PutBack {
      CSQLDB& db;
      SACommand* aside;
      ~PutBack() {
        db.CloseQuery();
        db.command_ = aside;
      }
    } putBack{*this, command_};
    command_ = nullptr;
    work();
  }

  std::int32_t databaseVersion_ = 0;

 private:
  friend CPooledConnection* AcquirePooledConnection(const CSQLDB& requester);

  // Whom a connection opened now would belong to.
  ConnectionOwner Owner() const;
  bool HoldsOpenConnection() const;
  void ReleaseConnection();
  void ReconnectWithNewLogin();
  // Attaches the current statement to the held connection, taking one when needed.
  void AttachCommand();
  void AfterFirstConnectOfProcess();

  // Runs a kit operation; a kit error is recorded and gives the failure value.
  template <typename Result, typename Operation>
  Result Guarded(Result failure, Operation operation) {
    try {
      return operation();
    } catch (SAException& exception) {
      HandleException(exception);
      return failure;
    }
  }
  template <typename Binding>
  bool BindParameter(LPCWSTR name, Binding binding);

  CPooledConnection* connection_ = nullptr;
  SACommand* command_ = nullptr;
  std::u16string server_;
  std::u16string instance_;
  std::u16string database_;
  std::int32_t multiSubnetFailover_ = 0;
  std::int32_t sqlLogin_ = 0;
  ConnectionProtocol protocol_ = ConnectionProtocolUnspecified;
  std::u16string user_;
  std::u16string password_;
  bool autoClose_ = true;
  std::u16string lastErrorText_;
  std::int32_t lastNativeError_ = 0;
};

}  // namespace Database
