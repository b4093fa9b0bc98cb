/*
 * Checks which connections the database layer keeps for reuse and which requesters it hands them
 * to. Some tests acquire a connection, open it and release it by hand; others let a RecordingDB do
 * so, which gives its connection back when it is destroyed. The question is then put through
 * ServedFromPool: does the next acquire for this requester arrive already open? Except for the
 * test of the state before it, each test begins with CompleteFirstConnect, because nothing is
 * pooled until the process has made its first successful connect.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "DatabaseFixture.h"
#include "database/DatabaseProcessState.h"
#include "database/PooledConnection.h"
#include "machine/ThreadIdentity.h"
#include "sqlkit/Instances.h"
#include "win32/Time.h"

namespace kr::test {
namespace {

using Database::AcquirePooledConnection;
using Database::CPooledConnection;
using Database::ReleasePooledConnection;

// Has to name the same server, instance and database as the fixture's constants, because OpenFor
// connects to this string whatever the requester says.
constexpr const char16_t* kNamedPipesString = u"np:\\\\PC01\\pipe\\MSSQL$KRV\\sql\\query@KRData";

class ConnectionPoolTest : public DatabaseTest {
 protected:
  // A connection for the requester, opened as a database object would open it.
  static CPooledConnection* OpenFor(const Database::CSQLDB& requester, const char16_t* user = u"",
                                    const char16_t* password = u"") {
    // The caller owns the result and ends it with ReleasePooledConnection, or with delete to keep
    // it out of the pool.
    CPooledConnection* connection = AcquirePooledConnection(requester);
    // A connection served from the pool arrives open and is used as it is. The empty user and
    // password suit a Windows-login requester; for an SQL login the test passes the same pair that
    // the requester holds.
    if (!connection->isConnected()) connection->Connect(kNamedPipesString, user, password, SA_SQLServer_Client);
    return connection;
  }
};

// The connection is opened directly and not through a database object's Connect, so the process
// still counts as being before its first connect and the release discards an open connection.
TEST_F(ConnectionPoolTest, BeforeTheFirstConnectNothingIsPooled) {
  auto requester = Trusted();
  CPooledConnection* connection = OpenFor(requester);
  EXPECT_EQ(connection->Option("SQL_ATTR_CONNECTION_POOLING"), "SQL_CP_ONE_PER_HENV");
  EXPECT_EQ(connection->Option("UseAPI"), "OLEDB");
  EXPECT_EQ(connection->Client(), SA_SQLServer_Client);
  ReleasePooledConnection(&connection);
  // The release takes the pointer's address and clears it, so the caller cannot go on using a
  // connection it no longer owns.
  EXPECT_EQ(connection, nullptr);
  EXPECT_FALSE(ServedFromPool(requester));
  EXPECT_TRUE(Database::ProcessState().pool.empty());
}

TEST_F(ConnectionPoolTest, AfterTheFirstConnectAnOpenFreshConnectionIsReusedLastInFirstOut) {
  CompleteFirstConnect();
  auto requester = Trusted();
  CPooledConnection* first = OpenFor(requester);
  CPooledConnection* second = OpenFor(requester);
  // The pooling option seen on a connection made before the first connect is not set on one made
  // after it.
  EXPECT_EQ(first->Option("SQL_ATTR_CONNECTION_POOLING"), "");
  // The addresses are copied because each release sets its pointer to null.
  CPooledConnection* const firstAddress = first;
  CPooledConnection* const secondAddress = second;
  ReleasePooledConnection(&first);
  ReleasePooledConnection(&second);

  // The first connection was released first and the second last, so the second comes out first.
  CPooledConnection* reused = AcquirePooledConnection(requester);
  CPooledConnection* reusedNext = AcquirePooledConnection(requester);
  EXPECT_EQ(reused, secondAddress);
  EXPECT_EQ(reusedNext, firstAddress);
  EXPECT_TRUE(reused->isConnected());
  // Both connections have left the pool and belong to the test, which deletes them instead of
  // giving them back.
  delete reused;
  delete reusedNext;
}

struct AgeCase {
  DWORD idleMilliseconds;
  bool pooled;
  friend void PrintTo(const AgeCase& c, std::ostream* os) { *os << c.idleMilliseconds << " ms"; }
};

class ConnectionAgeTest : public ConnectionPoolTest, public ::testing::WithParamInterface<AgeCase> {};

// The age runs from the stamp to the release. The limit itself still counts as recent: 15000 ms
// goes back to the pool, 15001 ms does not.
TEST_P(ConnectionAgeTest, OnlyAConnectionStampedWithinFifteenSecondsGoesBack) {
  CompleteFirstConnect();
  auto requester = Trusted();
  CPooledConnection* connection = OpenFor(requester);
  connection->Stamp();
  Sleep(GetParam().idleMilliseconds);
  ReleasePooledConnection(&connection);
  EXPECT_EQ(ServedFromPool(requester), GetParam().pooled);
}

INSTANTIATE_TEST_SUITE_P(Ages, ConnectionAgeTest,
                         ::testing::Values(AgeCase{0, true}, AgeCase{15000, true}, AgeCase{15001, false},
                                           AgeCase{60000, false}));

struct UseCase {
  const char* name;
  std::function<void(RecordingDB&)> use;  // what the object does after its connect
  bool pooled;
  friend void PrintTo(const UseCase& c, std::ostream* os) { *os << c.name; }
};

class ConnectionUseTest : public ConnectionPoolTest, public ::testing::WithParamInterface<UseCase> {};

// A connect and each new statement stamp the connection; nothing else does.
TEST_P(ConnectionUseTest, TheObjectStampsItsConnectionWhenItOpensItOrMakesAStatement) {
  CompleteFirstConnect();
  {
    auto db = Trusted();
    // This connect sets the stamp from which the waits in the cases are counted.
    ASSERT_TRUE(db.Connect());
    GetParam().use(db);
    EXPECT_TRUE(db.errors.empty());
  }
  // By now the object has gone out of scope and given up its connection, so its age was fixed by
  // the waits inside the case.
  EXPECT_EQ(ServedFromPool(Trusted()), GetParam().pooled);
}

INSTANTIATE_TEST_SUITE_P(Uses, ConnectionUseTest,
                         ::testing::Values(UseCase{"NewStatementAfterTenSeconds",
                                                   [](RecordingDB& db) {
                                                     // The connection is given up 20 s after the connect
                                                     // but only 10 s after the new statement, so it is
                                                     // kept only if SetQuery renews the stamp.
                                                     Sleep(10000);
                                                     ASSERT_TRUE(db.SetQuery(u"SELECT 1"));
                                                     Sleep(10000);
                                                   },
                                                   true},
                                           UseCase{"StatementRunTenSecondsAfterItWasMade",
                                                   [](RecordingDB& db) {
                                                     // Execute and FetchNext at 10 s leave the stamp
                                                     // alone. At release the stamp is 10 + 6 = 16 s old,
                                                     // which is over the limit.
                                                     ASSERT_TRUE(db.SetQuery(u"SELECT 1"));
                                                     Sleep(10000);
                                                     ASSERT_TRUE(db.Execute());
                                                     ASSERT_TRUE(db.FetchNext());
                                                     Sleep(6000);
                                                   },
                                                   false},
                                           UseCase{"ConnectOnTheOpenConnection",
                                                   [](RecordingDB& db) {
                                                     // Connect succeeds on the connection that is already
                                                     // open but does not renew its stamp, which is 16 s
                                                     // old at release.
                                                     Sleep(16000);
                                                     ASSERT_TRUE(db.Connect());
                                                   },
                                                   false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionPoolTest, AStampJustBeforeTheTickCountWrapsStillCountsAsRecent) {
  CompleteFirstConnect();
  // Moves the tick count to 4000 ms below its largest 32-bit value, so that the 10 s wait after
  // the stamp crosses the wrap.
  Sleep(0xFFFFFFFFu - GetTickCount() - 4000);
  auto requester = Trusted();
  CPooledConnection* connection = OpenFor(requester);
  connection->Stamp();
  Sleep(10000);
  // Makes sure the wrap really happened. With a stamp at 4294963295 the count is 5999 after 10 s,
  // and the unsigned 32-bit difference is still 10000, below the limit. Comparing the two values
  // directly, or subtracting in a wider type, would get this wrong.
  ASSERT_LT(GetTickCount(), connection->LastUse());
  ReleasePooledConnection(&connection);
  EXPECT_TRUE(ServedFromPool(requester));
}

TEST_F(ConnectionPoolTest, BrokenOrClosedConnectionsAreDeleted) {
  CompleteFirstConnect();
  auto requester = Trusted();
  CPooledConnection* broken = OpenFor(requester);
  // The connection is still open here, so the mark alone keeps it out of the pool.
  broken->SetBroken(true);
  ReleasePooledConnection(&broken);
  EXPECT_FALSE(ServedFromPool(requester));

  CPooledConnection* closed = OpenFor(requester);
  closed->Disconnect();
  ReleasePooledConnection(&closed);
  // Reads the pool directly, because ServedFromPool goes by isConnected and would answer false for
  // a closed connection even if it had been pooled.
  EXPECT_TRUE(Database::ProcessState().pool.empty());
}

struct OwnerCase {
  const char* name;
  // A factory and not an object, because the parameter values are built before SetUp has prepared
  // the machine.
  std::function<std::unique_ptr<RecordingDB>()> requester;
  const char* threadAccount;  // the identity the requester runs under; null: the process's
  friend void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }
};

class PoolOwnerTest : public ConnectionPoolTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(PoolOwnerTest, AConnectionServesOnlyItsOwnServerDatabaseAndLogin) {
  CompleteFirstConnect();
  auto owner = Trusted();
  CPooledConnection* connection = OpenFor(owner);
  ReleasePooledConnection(&connection);

  const auto requester = GetParam().requester();
  // The identity has to be in place before the acquire, since the thread's account at that moment
  // is part of the match for a Windows login.
  if (GetParam().threadAccount) machine::setThreadIdentity(machine::ThreadIdentity{GetParam().threadAccount, {}});
  EXPECT_FALSE(ServedFromPool(*requester));
  // Back to the process's identity, under which the owner's connection was opened; otherwise the
  // owner would not match either. The last check also shows that the refused requester left the
  // pooled connection where it was.
  machine::setThreadIdentity(std::nullopt);
  EXPECT_TRUE(ServedFromPool(owner));
}

// Keeps server, protocol and login kind equal to the owner's, so that a case differs only in the
// instance, database or thread account it sets.
std::unique_ptr<RecordingDB> WindowsLogin(const char16_t* instance, const char16_t* database) {
  return std::make_unique<RecordingDB>(kServer, instance, database, ConnectionProtocolNamedPipes);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, PoolOwnerTest,
    ::testing::Values(
        OwnerCase{"OtherDatabase", [] { return WindowsLogin(kInstance, u"master"); }, nullptr},
        OwnerCase{"OtherInstance", [] { return WindowsLogin(u"SQLEXPRESS", kDatabase); }, nullptr},
        OwnerCase{
            "OtherServer",
            [] { return std::make_unique<RecordingDB>(u"PC02", kInstance, kDatabase, ConnectionProtocolNamedPipes); },
            nullptr},
        OwnerCase{"SqlLogin",
                  [] { return std::make_unique<RecordingDB>(kServer, kInstance, kDatabase, u"kruser", u"Secret1"); },
                  nullptr},
        OwnerCase{"OtherWindowsIdentity", [] { return WindowsLogin(kInstance, kDatabase); }, "CORP\\svc-print"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionPoolTest, SqlLoginsMatchByUserAndPassword) {
  CompleteFirstConnect();
  // The login must exist for the owner's connect. The other logins asked for below need not,
  // because ServedFromPool compares credentials and does not log in.
  sqlkit::addLogin("KRV", "kruser", sqlkit::LoginKind::SqlServer, "Secret1");
  RecordingDB owner(kServer, kInstance, kDatabase, u"kruser", u"Secret1");
  CPooledConnection* connection = OpenFor(owner, u"kruser", u"Secret1");
  ReleasePooledConnection(&connection);

  EXPECT_FALSE(ServedFromPool(RecordingDB(kServer, kInstance, kDatabase, u"kruser", u"Wrong")));
  EXPECT_FALSE(ServedFromPool(RecordingDB(kServer, kInstance, kDatabase, u"other", u"Secret1")));
  // A different object with equal values is served, so the match goes by content and not by the
  // object that opened the connection.
  EXPECT_TRUE(ServedFromPool(RecordingDB(kServer, kInstance, kDatabase, u"kruser", u"Secret1")));
}

TEST_F(ConnectionPoolTest, FailoverOptionsAreSetOnNewConnectionsOnly) {
  CompleteFirstConnect();
  auto plain = Trusted();
  CPooledConnection* connection = OpenFor(plain);
  ReleasePooledConnection(&connection);

  auto withFailover = Trusted();
  // The null names leave server, instance and database as they were, so this object still matches
  // the connection pooled for the plain one.
  withFailover.SetServer(nullptr, nullptr, nullptr, 1, ConnectionProtocolNamedPipes);
  // The pooled connection is handed out although it lacks the failover options: they are no part
  // of the match and are not added later.
  CPooledConnection* pooled = AcquirePooledConnection(withFailover);
  EXPECT_TRUE(pooled->isConnected());
  EXPECT_EQ(pooled->Option("DBPROP_INIT_PROVIDERSTRING"), "");
  // The only pooled connection is already taken, so this acquire makes a new one, which gets the
  // options before it is opened.
  CPooledConnection* fresh = AcquirePooledConnection(withFailover);
  EXPECT_FALSE(fresh->isConnected());
  EXPECT_EQ(fresh->Option("DBPROP_INIT_PROVIDERSTRING"), "MultiSubnetFailover=Yes");
  EXPECT_EQ(fresh->Option("SSPROP_INIT_MULTISUBNETFAILOVER"), "VARIANT_TRUE");
  delete pooled;
  delete fresh;
}

TEST_F(ConnectionPoolTest, AnObjectServedFromThePoolConnectsWithoutALogin) {
  CompleteFirstConnect();
  {
    auto first = Trusted();
    ASSERT_TRUE(first.Connect());
  }
  // From here a new Windows login fails, so a successful connect can only come from the pool.
  sqlkit::dropLogin("KRV", "BUILTIN\\Administrators");
  // The pooled connection was opened over named pipes and still serves a TCP/IP object, so the
  // protocol is not compared. The object goes on reporting its own setting.
  auto db = Trusted(ConnectionProtocolTcpIp);
  EXPECT_TRUE(db.Connect());
  EXPECT_TRUE(db.errors.empty());
  EXPECT_EQ(db.connectedCalls, 1);
  EXPECT_EQ(db.GetProtocol(), ConnectionProtocolTcpIp);
  // The first object still holds the pooled connection, so this one has to log in and gets 18456.
  auto another = Trusted();
  EXPECT_FALSE(another.Connect());
  EXPECT_EQ(another.GetLastNativeError(), 18456);
}

TEST_F(ConnectionPoolTest, ANewLoginLeavesTheOldLoginsConnectionPooled) {
  CompleteFirstConnect();
  sqlkit::addLogin("KRV", "kruser", sqlkit::LoginKind::SqlServer, "Secret1");
  auto db = Trusted();
  ASSERT_TRUE(db.Connect());
  db.SetCredentials(u"kruser", u"Secret1");
  // The object is still alive, so it gave its trusted connection back when the credentials
  // changed, not when it was destroyed.
  EXPECT_TRUE(ServedFromPool(Trusted()));
  EXPECT_TRUE(db.Connect());
  EXPECT_TRUE(db.errors.empty());
}

TEST_F(ConnectionPoolTest, ASessionIsFiledUnderTheIdentityThatOpenedIt) {
  CompleteFirstConnect();
  sqlkit::addLogin("KRV", "CORP\\svc-print", sqlkit::LoginKind::WindowsAccount);
  const machine::ThreadIdentity service{"CORP\\svc-print", {}};
  {
    auto db = Trusted();
    ASSERT_TRUE(db.SetQuery(u"SELECT 1"));  // takes a connection, not yet open, as the process
    // The account changes between taking the connection and opening it. Execute opens it, so the
    // session belongs to the service account.
    machine::setThreadIdentity(service);
    ASSERT_TRUE(db.Execute());
  }
  // Still asked under the service account, which is the one that matches; the process's own
  // identity is refused below.
  EXPECT_TRUE(ServedFromPool(Trusted()));
  machine::setThreadIdentity(std::nullopt);
  EXPECT_FALSE(ServedFromPool(Trusted()));
}

}  // namespace
}  // namespace kr::test
