// What the database tests share: a database object that records its notifications, the
// reset of the database layer's process-wide state, and a machine whose embedded
// instance KRV holds the database "KRData".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database/SQLDB.h"
#include "support/DatabaseProcessReset.h"
#include "support/TestMachine.h"

namespace kr::test {

struct ReportedError {
  std::u16string text;
  std::optional<std::u16string> command;  // nullopt when no statement was named
  std::int32_t nativeError;
  bool broken;
};

class RecordingDB : public Database::CSQLDB {
 public:
  using CSQLDB::CSQLDB;

  std::vector<ReportedError> errors;
  int connectedCalls = 0;
  // Hooks run by every object of the process.
  static inline int firstConnectCalls = 0;
  static inline std::vector<std::int32_t> flagsSeenByFirstConnect;

 protected:
  void OnError(LPCWSTR errorText, LPCWSTR commandText, std::int32_t nativeError, bool broken) override;
  bool OnConnected() override;
  void OnFirstConnect() override;
};

inline constexpr const char16_t* kServer = u"PC01";
inline constexpr const char16_t* kInstance = u"KRV";
inline constexpr const char16_t* kDatabase = u"KRData";

class DatabaseTest : public MachineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A Windows-login object for KRData on KRV.
  static RecordingDB Trusted(ConnectionProtocol protocol = ConnectionProtocolNamedPipes) {
    return RecordingDB(kServer, kInstance, kDatabase, protocol);
  }
  // Whether the next acquire for the requester is served from the pool; what it got is
  // given back.
  static bool ServedFromPool(const Database::CSQLDB& requester);
  // Makes the process's first successful connect, so that connections are pooled from
  // now on, and leaves the pool empty.
  void CompleteFirstConnect();
  // Runs SQL on KRData's file directly, to prepare tables and rows.
  void Seed(const std::string& sql);
};

}  // namespace kr::test
