/*
 * Implements the shared fixture: the hooks note each call for the tests to read, and SetUp and
 * TearDown reset the process-wide state around each test so that none inherits a pool or a first
 * connect.
 */
#include "DatabaseFixture.h"

#include "database/DatabaseProcessState.h"
#include "database/PooledConnection.h"
#include "machine/SqliteDb.h"
#include "sqlkit/Instances.h"

namespace kr::test {

void RecordingDB::OnError(LPCWSTR errorText, LPCWSTR commandText, std::int32_t nativeError, bool broken) {
  errors.push_back(
      {errorText, commandText ? std::optional<std::u16string>(commandText) : std::nullopt, nativeError, broken});
}

bool RecordingDB::OnConnected() {
  ++connectedCalls;
  return CSQLDB::OnConnected();
}

void RecordingDB::OnFirstConnect() {
  ++firstConnectCalls;
  // Records the state while the first connect is still running.
  flagsSeenByFirstConnect.push_back(Database::ProcessState().firstConnect.load());
}

void DatabaseTest::SetUp() {
  ResetDatabaseProcessState();
  // These counters are static and would otherwise carry over from the previous test.
  RecordingDB::firstConnectCalls = 0;
  RecordingDB::flagsSeenByFirstConnect.clear();
  sqlkit::createDatabase("KRV", "KRData");
}

void DatabaseTest::TearDown() { ResetDatabaseProcessState(); }

bool DatabaseTest::ServedFromPool(const Database::CSQLDB& requester) {
  Database::CPooledConnection* connection = Database::AcquirePooledConnection(requester);
  // Must be read before the release, which clears the pointer.
  const bool open = connection->isConnected();
  Database::ReleasePooledConnection(&connection);
  return open;
}

void DatabaseTest::CompleteFirstConnect() {
  {
    auto db = Trusted();
    ASSERT_TRUE(db.Connect());
  }
  // The object above has just given up its connection, which could otherwise serve the test's
  // first acquire.
  EmptyPool();
}

void DatabaseTest::Seed(const std::string& sql) {
  machine::SqliteDb file(sqlkit::findDatabase("KRV", "KRData")->file, machine::SqliteDb::Mode::OpenExisting);
  file.exec(sql);
}

}  // namespace kr::test
