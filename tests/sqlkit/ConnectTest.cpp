/*
 * Opens connections to the fixture's SQL Server instance and checks either that they work or which
 * native code and message a failure carries. The tests cover the server, protocol, instance and
 * port in the connection string, then the login and the database, and last the options and
 * statements of a connection. Protocol refusals, logins, thread identities and armed faults live
 * outside the connection object, so within a test each change affects the connects after it and
 * the order of steps matters.
 */
#include <gtest/gtest.h>

#include "SqlKitFixture.h"
#include "crt/Utf.h"
#include "machine/Faults.h"
#include "machine/RegistryStore.h"
#include "machine/ThreadIdentity.h"
#include "sqlkit/KitErrors.h"
#include "win32/SystemInfo.h"

namespace kr::test {
namespace {

// Folds a connect into one number so that tables of cases can list successes and failures side by
// side.
class ConnectTest : public SqlKitTest {
 protected:
  // The native code of a failed connect, or 1 when it connected.
  int connectError(const SAString& dbString, const SAString& user = {}, const SAString& password = {}) {
    // The returned connection is discarded at once, so each call stands alone and leaves no open
    // session for the next one.
    try {
      connect(dbString, user, password);
      return 1;
    } catch (const SAException& e) {
      // A connect that succeeds does not clear the text, so it describes the last failure, not
      // necessarily the last call.
      lastMessage_ = toUtf8(e.ErrText());
      return e.ErrNativeCode();
    }
  }

  std::string lastMessage_;
};

// Each string names the same instance by another route: pipe path, port, instance name, local
// alias or host name.
TEST_F(ConnectTest, EveryFormOfConnectionStringReachesTheLocalInstance) {
  using machine::registry::Root;
  auto& db = testMachine_.machine().db();
  // Host name and domain must be in the registry before the connects, because the last two forms
  // use pc01host and PC01HOST.corp.example instead of PC01.
  machine::registry::setString(db, Root::LocalMachine, machine::kTcpipParametersKey, "Hostname", "pc01host");
  machine::registry::setString(db, Root::LocalMachine, machine::kTcpipParametersKey, "Domain", "corp.example");
  const char16_t* forms[] = {
      u"np:\\\\PC01\\pipe\\MSSQL$KRV\\sql\\query@KRV",
      u"tcp:PC01\\KRV@KRV",
      u"lpc:PC01\\KRV@KRV",
      u"PC01\\KRV@KRV",
      u"tcp:pc01,1433@KRV",
      u"(local)\\krv@krv",
      u"localhost\\KRV,1433@KRV",
      u".\\KRV@KRV",
      u"PC01\\KRV",  // no database: master
      u"pc01host\\KRV@KRV",
      u"PC01HOST.corp.example\\KRV@KRV",
  };
  for (const char16_t* form : forms) {
    SCOPED_TRACE(toUtf8(form));
    auto connection = connect(form);
    EXPECT_TRUE(connection->isConnected());
  }
}

TEST_F(ConnectTest, ADamagedMachineFailsTheConnectWithTheKitsOwnError) {
  // The login that follows needs this table, so its loss provokes an internal failure rather than
  // a refused login.
  testMachine_.machine().db().exec("DROP TABLE sql_logins");
  // The caller must still get an SAException with the kit's code; an exception of another type
  // would escape connectError and fail the test.
  EXPECT_EQ(connectError(u"PC01\\KRV@KRV", u"sa", u"pw"), sqlkit::kKitErrorCode);
  EXPECT_NE(lastMessage_.find("The SQL Server client failed"), std::string::npos) << lastMessage_;
}

TEST_F(ConnectTest, TheDefaultInstanceAnswersTheFormsWithoutAnInstance) {
  // Port 1500 keeps this instance apart from KRV, which has 1433, so the form with ",1500" can
  // only mean the default instance.
  sqlkit::createInstance(sqlkit::kDefaultInstance, 1500);
  sqlkit::createDatabase(sqlkit::kDefaultInstance, "Other");
  for (const char16_t* form : {u"np:\\\\PC01\\pipe\\sql\\query@Other", u"tcp:PC01@Other", u"lpc:PC01@Other",
                               u"PC01@Other", u"tcp:PC01,1500@Other"}) {
    SCOPED_TRACE(toUtf8(form));
    EXPECT_EQ(connectError(form), 1) << lastMessage_;
  }
  // Code 4060 rather than a network code shows that the server was reached and only the database
  // was not found.
  EXPECT_EQ(connectError(u"PC01@KRV"), 4060);  // KRV's database is not on the default instance
}

TEST_F(ConnectTest, UnreachableServersInstancesAndPortsFailAsTheClientDoes) {
  struct Case {
    const char16_t* dbString;
    int native;
  };
  // The code depends on the protocol as well as the cause: the unknown server FAR gives 53 over
  // named pipes, 11001 over TCP and 2 over shared memory. Without a prefix it gives 53. An empty
  // server name and the ports 0 and 70000, both outside 1 to 65535, give -1.
  const Case cases[] = {
      {u"np:\\\\FAR\\pipe\\MSSQL$KRV\\sql\\query@KRV", 53},
      {u"tcp:FAR\\KRV@KRV", 11001},
      {u"lpc:FAR\\KRV@KRV", 2},
      {u"FAR\\KRV@KRV", 53},
      {u"np:\\\\PC01\\pipe\\MSSQL$NONE\\sql\\query@KRV", 2},
      {u"np:\\\\PC01\\pipe\\other\\pipe@KRV", 2},
      {u"tcp:PC01\\NONE@KRV", 26},
      {u"tcp:PC01@KRV", 10061},  // no default instance
      {u"tcp:PC01,1999@KRV", 10061},
      {u"PC01\\KRV@NoSuchDb", 4060},
      {u"@KRV", -1},
      {u"tcp:PC01,0@KRV", -1},
      {u"tcp:PC01,70000@KRV", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.dbString));
    EXPECT_EQ(connectError(c.dbString), c.native) << lastMessage_;
  }
}

TEST_F(ConnectTest, ARefusedProtocolFailsWithItsCodeWhileTheOthersStillConnect) {
  // Refusals add up during the test: first named pipes and TCP are closed, and the unprefixed form
  // still connects; once shared memory is closed too, it has no protocol left and reports 2.
  sqlkit::setProtocolRefusal("KRV", sqlkit::Protocol::NamedPipes, 2);
  sqlkit::setProtocolRefusal("KRV", sqlkit::Protocol::Tcp, 10061);
  EXPECT_EQ(connectError(u"np:\\\\PC01\\pipe\\MSSQL$KRV\\sql\\query@KRV"), 2);
  EXPECT_NE(lastMessage_.find("Named Pipes Provider"), std::string::npos) << lastMessage_;
  EXPECT_EQ(connectError(u"tcp:PC01\\KRV@KRV"), 10061);
  EXPECT_EQ(connectError(u"lpc:PC01\\KRV@KRV"), 1);
  EXPECT_EQ(connectError(u"PC01\\KRV@KRV"), 1);  // the client falls back to shared memory
  sqlkit::setProtocolRefusal("KRV", sqlkit::Protocol::SharedMemory, 2);
  EXPECT_EQ(connectError(u"PC01\\KRV@KRV"), 2);
}

TEST_F(ConnectTest, SqlServerLoginsNeedTheirPasswordAndNeverShowIt) {
  struct Case {
    const char16_t* user;
    const char16_t* password;
    int native;
  };
  // An unknown login and a wrong password share one code and one message, so the answer does not
  // tell a caller which of the two was wrong.
  const Case cases[] = {
      {u"kruser", u"Secret#1", 1},     {u"KRUSER", u"Secret#1", 1},  // login names compare without regard to case
      {u"kruser", u"secret#1", 18456},                               // passwords do not
      {u"kruser", u"", 18456},         {u"nobody", u"Secret#1", 18456},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.user) + "/" + toUtf8(c.password));
    EXPECT_EQ(connectError(u"PC01\\KRV@KRV", c.user, c.password), c.native);
    if (c.native != 1) {
      // Comparing the whole text, not a part of it, is what proves that the password is absent.
      // The name appears as the caller wrote it.
      EXPECT_EQ(lastMessage_, "Login failed for user '" + toUtf8(c.user) + "'.");
    }
  }
  // The same name and password connected in the first case, so only the switched-off mixed mode
  // can cause this refusal.
  sqlkit::setMixedAuthentication("KRV", false);
  EXPECT_EQ(connectError(u"PC01\\KRV@KRV", u"kruser", u"Secret#1"), 18456);
}

// With no user and password given, the login is decided by the account and groups set for the
// calling thread.
TEST_F(ConnectTest, WindowsLoginChecksTheIdentityOfTheCallingThread) {
  sqlkit::addLogin("KRV", "PC01\\svc", sqlkit::LoginKind::WindowsAccount);
  sqlkit::addLogin("KRV", "PC01\\Operators", sqlkit::LoginKind::WindowsGroup);
  struct Case {
    machine::ThreadIdentity identity;
    int native;
  };
  // The account itself or one of its groups must have a login. PC01\svc matches by account, also
  // in other case, and PC01\alice by the group PC01\Operators; PC01\bob is refused because
  // PC01\Users was never added.
  const Case cases[] = {
      {{"PC01\\Administrator", {"BUILTIN\\Administrators"}}, 1},
      {{"PC01\\svc", {}}, 1},
      {{"pc01\\SVC", {}}, 1},
      {{"PC01\\alice", {"PC01\\Operators"}}, 1},
      {{"PC01\\bob", {"PC01\\Users"}}, 18456},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identity.account);
    machine::setThreadIdentity(c.identity);
    EXPECT_EQ(connectError(u"PC01\\KRV@KRV"), c.native);
    if (c.native != 1) {
      EXPECT_EQ(lastMessage_, "Login failed for user '" + c.identity.account + "'.");
    }
  }
  // Clearing the identity returns the thread to its default one. That one is refused once the
  // BUILTIN\Administrators login is gone, so the plain connects of the other tests depend on that
  // login.
  machine::setThreadIdentity(std::nullopt);
  sqlkit::dropLogin("KRV", "BUILTIN\\Administrators");
  EXPECT_EQ(connectError(u"PC01\\KRV@KRV"), 18456);
}

TEST_F(ConnectTest, ConnectFaultsFailOneProtocolWithTheChosenCode) {
  struct Case {
    const char* fault;
    const char16_t* dbString;
  };
  const Case cases[] = {
      {"sql.connect.np", u"np:\\\\PC01\\pipe\\MSSQL$KRV\\sql\\query@KRV"},
      {"sql.connect.tcp", u"tcp:PC01\\KRV@KRV"},
      {"sql.connect.lpc", u"lpc:PC01\\KRV@KRV"},
      {"sql.connect", u"PC01\\KRV@KRV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // The fault is armed for a single call, so it must outlast the three connects of the other
    // forms and then hit its own. If another form consumed it, both that connect and the later
    // check for 233 would fail.
    machine::armFault(c.fault, 233, 1);
    for (const auto& other : cases) {
      // Cases are told apart by address, which works only because both loops take references; a
      // copy would never equal the array element.
      if (&other != &c) {
        EXPECT_EQ(connectError(other.dbString), 1) << other.fault;
      }
    }
    EXPECT_EQ(connectError(c.dbString), 233);
    EXPECT_EQ(connectError(c.dbString), 1);  // armed for one call
  }
}

TEST_F(ConnectTest, ClientFaultMakesSetClientThrow) {
  // The failure has to leave the object usable: the later setClient on the same connection
  // succeeds and the connect after it works.
  machine::armFault("sql.client", -2147467259, 1);
  SAConnection connection;
  try {
    connection.setClient(SA_SQLServer_Client);
    FAIL() << "no exception";
  } catch (const SAException& e) {
    EXPECT_EQ(e.ErrNativeCode(), -2147467259);
  }
  EXPECT_THROW(connection.Connect(u"PC01\\KRV@KRV", u"", u""), SAException);  // no client chosen
  connection.setClient(SA_SQLServer_Client);
  connection.Connect(u"PC01\\KRV@KRV", u"", u"");
  EXPECT_TRUE(connection.isConnected());
}

TEST_F(ConnectTest, ExecuteFaultFailsTheNextStatementAndAResetDropsTheSession) {
  auto connection = connect(u"PC01\\KRV@KRV");
  SACommand select;
  select.setConnection(connection.get());
  select.setCommandText(u"SELECT 1");
  // A fault such as 547 fails the statement alone. The connection stays open and the same command
  // runs again without being set up anew.
  machine::armFault("sql.execute", 547, 1);
  try {
    select.Execute();
    FAIL() << "no exception";
  } catch (const SAException& e) {
    EXPECT_EQ(e.ErrNativeCode(), 547);
  }
  EXPECT_TRUE(connection->isConnected());
  select.Execute();
  EXPECT_TRUE(select.FetchNext());

  // The count is the number of calls that fail: with 2, two executions throw and the third
  // succeeds.
  machine::armFault("sql.execute", 1205, 2);
  EXPECT_THROW(select.Execute(), SAException);
  EXPECT_THROW(select.Execute(), SAException);
  select.Execute();

  // Code 10054 also ends the session, unlike 547 and 1205. The next execution throws although no
  // fault is armed any more, and works again after a new Connect on the same object.
  machine::armFault("sql.execute", 10054, 1);
  EXPECT_THROW(select.Execute(), SAException);
  EXPECT_FALSE(connection->isConnected());
  EXPECT_THROW(select.Execute(), SAException);
  connection->Connect(u"PC01\\KRV@KRV", u"", u"");
  select.Execute();
  EXPECT_TRUE(select.FetchNext());
}

TEST_F(ConnectTest, OptionsAreWritableReferencesKeptInOrder) {
  SAConnection connection;
  connection.setOption("UseAPI") = "OLEDB";
  connection.setOption("SQL_ATTR_CONNECTION_POOLING") = "SQL_CP_ONE_PER_HENV";
  // Asking again for a name returns the stored value and not a fresh one, so "OLEDB" becomes
  // "OLEDB!" even after another option was added in between.
  connection.setOption("UseAPI") += "!";
  EXPECT_EQ(connection.Option("UseAPI"), "OLEDB!");
  EXPECT_EQ(connection.Option("SQL_ATTR_CONNECTION_POOLING"), "SQL_CP_ONE_PER_HENV");
  // An option that was never set reads as an empty text instead of throwing.
  EXPECT_EQ(connection.Option("DBPROP_INIT_PROVIDERSTRING"), "");
}

TEST_F(ConnectTest, ClosingTheConnectionClosesItsStatements) {
  auto connection = connect(u"PC01\\KRV@KRV");
  auto select = std::make_unique<SACommand>();
  select->setConnection(connection.get());
  // Two rows are selected and one is fetched, so a row is still waiting when the connection
  // closes; FetchNext must then return false rather than deliver it.
  select->setCommandText(u"SELECT 1 UNION ALL SELECT 2");
  select->Execute();
  ASSERT_TRUE(select->FetchNext());
  connection->Disconnect();
  EXPECT_FALSE(connection->isConnected());
  EXPECT_FALSE(select->isResultSet());
  EXPECT_FALSE(select->FetchNext());
  EXPECT_THROW(select->Execute(), SAException);
  connection.reset();  // the statement outlives its connection and is detached
  EXPECT_EQ(select->Connection(), nullptr);
}

}  // namespace
}  // namespace kr::test
