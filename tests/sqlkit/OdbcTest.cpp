/*
 * Tests the ODBC side of the kit, for servers that are reached through a driver instead of a local
 * instance. A route maps a server name to a host, port and driver; together with the parsed
 * address and the login it becomes a connection string, and driver errors are turned into the
 * client's native codes. Routing and refusal use a closed loopback port, strings and codes are
 * compared without any connection, and sessions and cursors run against SQLite's driver in a
 * temporary folder.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "SqlKitFixture.h"
#include "crt/Utf.h"
#include "sqlkit/OdbcDiagnostics.h"
#include "sqlkit/OdbcSession.h"
#include "sqlkit/ServerAddress.h"

namespace kr::test {
namespace {

using sqlkit::LoginCredentials;
using sqlkit::OdbcRoute;

// A loopback port that nothing listens on.
int closedLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address asks for port 0, so the system picks a free port. The socket is bound but
  // never listens, and getsockname then tells which port was chosen.
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  // The port is stored in network byte order and the route takes a host number.
  return ntohs(address.sin_port);
}

TEST(OdbcTest, ARefusedConnectionGivesTheRefusedCodeAtOnce) {
  const OdbcRoute route{"REMOTE", "127.0.0.1", closedLoopbackPort(), "FreeTDS"};
  const auto address = sqlkit::parseServerAddress(u"tcp:REMOTE@KRV");
  const auto start = std::chrono::steady_clock::now();
  try {
    sqlkit::openOdbc(route, address, {u"sa", u"pw"});
    FAIL() << "connected";
  } catch (const SAException& e) {
    EXPECT_EQ(e.ErrNativeCode(), 10061) << e.what();
  }
  // The limit separates an immediate refusal from a login that only gave up after waiting for a
  // timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

class OdbcRouteTest : public MachineTest {};

TEST_F(OdbcRouteTest, AServerRoutedOverOdbcIsReachedOnlyOverTcp) {
  // An empty driver name is stored as FreeTDS, and the route is found again without regard to
  // case.
  sqlkit::setOdbcRoute({"REMOTE", "127.0.0.1", closedLoopbackPort(), ""});
  EXPECT_EQ(sqlkit::findOdbcRoute("remote")->driver, "FreeTDS");
  struct Case {
    const char16_t* dbString;
    int native;
  };
  // Without a prefix the client uses TCP for a routed server, so it meets the closed port. The
  // other two protocols are turned down with their own code.
  const Case cases[] = {
      {u"tcp:REMOTE@KRV", 10061},
      {u"REMOTE@KRV", 10061},
      {u"np:\\\\REMOTE\\pipe\\sql\\query@KRV", sqlkit::kProtocolNotAvailable},
      {u"lpc:REMOTE@KRV", sqlkit::kProtocolNotAvailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.dbString));
    SAConnection connection;
    connection.setClient(SA_SQLServer_Client);
    try {
      connection.Connect(c.dbString, u"sa", u"pw");
      ADD_FAILURE() << "connected";
    } catch (const SAException& e) {
      EXPECT_EQ(e.ErrNativeCode(), c.native) << e.what();
      EXPECT_EQ(toUtf8(e.ErrText()).find("pw"), std::string::npos);
    }
    EXPECT_FALSE(connection.isConnected());
  }
  // The closed port would make a connect fail in any case; this one shows only that a removed
  // route still ends in an SAException.
  sqlkit::removeOdbcRoute("REMOTE");
  SAConnection connection;
  EXPECT_THROW(connection.Connect(u"tcp:REMOTE@KRV", u"sa", u"pw", SA_SQLServer_Client), SAException);
}

TEST(OdbcTest, AttributesAreBracedSoThatNoValueAddsAnAttribute) {
  struct Case {
    const char* value;
    const char* expected;
  };
  // A closing brace inside a value is doubled, so it cannot end the value. The text x};PWD={y
  // becomes {x}};PWD={y}, which a driver reads as one database name, and two closing braces become
  // four before the final one.
  const Case cases[] = {
      {"KRV", "DATABASE={KRV};"},
      {"a;UID=sa", "DATABASE={a;UID=sa};"},
      {"x};PWD={y", "DATABASE={x}};PWD={y};"},
      {"}}", "DATABASE={}}}}};"},
      {"", "DATABASE={};"},
  };
  for (const auto& c : cases) EXPECT_EQ(sqlkit::odbcAttribute("DATABASE", c.value), c.expected) << c.value;
}

TEST(OdbcTest, ConnectionStringsForTcpAndRefusalOfOtherProtocols) {
  const OdbcRoute route{"REMOTE", "db.example.net", 1433, "FreeTDS"};
  struct Case {
    const char16_t* dbString;
    LoginCredentials login;
    const char* expected;  // empty: refused with the not-available code
  };
  // A named instance goes into SERVER without a PORT, a plain server takes the route's 1433, and
  // ",1500" in the string overrides it. An empty login gives Trusted_Connection in place of UID
  // and PWD.
  const Case cases[] = {
      {u"tcp:REMOTE@KRV",
       {u"sa", u"p}w;"},
       "DRIVER={FreeTDS};SERVER={db.example.net};PORT={1433};DATABASE={KRV};UID={sa};PWD={p}}w;};TDS_Version={7.4};"
       "ClientCharset={UTF-8};"},
      {u"tcp:REMOTE\\KRV@KRV",
       {},
       "DRIVER={FreeTDS};SERVER={db.example.net\\KRV};DATABASE={KRV};Trusted_Connection={Yes};TDS_Version={7.4};"
       "ClientCharset={UTF-8};"},
      {u"REMOTE,1500@K;R}V",
       {u"u", u"p"},
       "DRIVER={FreeTDS};SERVER={db.example.net};PORT={1500};DATABASE={K;R}}V};UID={u};PWD={p};TDS_Version={7.4};"
       "ClientCharset={UTF-8};"},
      {u"np:\\\\REMOTE\\pipe\\sql\\query@KRV", {}, ""},
      {u"lpc:REMOTE@KRV", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.dbString));
    const auto address = sqlkit::parseServerAddress(c.dbString);
    // An empty expected text marks a refusal, so such a case must throw and skips the comparison.
    if (*c.expected) {
      EXPECT_EQ(sqlkit::sqlServerConnectionString(route, address, c.login), c.expected);
      continue;
    }
    try {
      sqlkit::sqlServerConnectionString(route, address, c.login);
      ADD_FAILURE() << "not refused";
    } catch (const SAException& e) {
      EXPECT_EQ(e.ErrNativeCode(), sqlkit::kProtocolNotAvailable);
    }
  }
}

TEST(OdbcTest, DriverErrorsBecomeTheClientsNativeCodes) {
  struct Case {
    const char* state;
    int driverNative;
    int expected;
  };
  // The driver's number outranks the state: 08S01 gives 10061 with 20002 but 10054 with 20004.
  // With number 0 the state decides, so 08S01 alone gives 10054. Server errors such as 547 and 208
  // pass through unchanged, and HY000 with 0 stays 0.
  const Case cases[] = {
      {"08001", 20009, 10061}, {"08S01", 20002, 10061}, {"08S01", 20004, 10054}, {"08S01", 20006, 10054},
      {"08S01", 20017, 10054}, {"HYT00", 20003, 258},   {"28000", 18456, 18456}, {"42000", 20014, 18456},
      {"08S01", 0, 10054},     {"HYT00", 0, 258},       {"28000", 0, 18456},     {"08001", 0, 10061},
      {"23000", 547, 547},     {"42S02", 208, 208},     {"HY000", 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sqlkit::mapOdbcNativeError(c.state, c.driverNative), c.expected) << c.state << " " << c.driverNative;
}

// SQLite's driver needs no server, so binding and fetching run through a real ODBC connection.
class OdbcSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SQLite's driver takes its attributes unbraced; the temporary path has no ';'.
    session_ = sqlkit::openOdbcConnectionString("DRIVER={SQLite3};Database=" + (folder_.path() / "t.db").string());
  }

  // The caller owns the cursor; a call that ignores the result destroys it at the end of that
  // statement.
  std::unique_ptr<sqlkit::Cursor> run(const std::u16string& text, const std::vector<SAParam>& params = {}) {
    return session_->execute(text, params);
  }

  // The folder is declared before the session because members are destroyed in reverse order: the
  // session has to go while the folder with its database still exists.
  TemporaryFolder folder_;
  std::unique_ptr<sqlkit::Session> session_;
};

TEST_F(OdbcSqliteTest, BindsEveryParameterTypeAndFetchesThemBack) {
  run(u"CREATE TABLE t (i INTEGER, b BIT, d DOUBLE, s VARCHAR(50), w DATETIME, n VARCHAR(10))");
  std::vector<SAParam> params;
  for (const char16_t* name : {u"i", u"b", u"d", u"s", u"w", u"n"}) params.emplace_back(name);
  params[0].setAsLong() = -42;
  params[1].setAsBool() = true;
  params[2].setAsDouble() = 2.5;
  params[3].setAsString() = u"Grüße €";
  params[4].setAsDateTime() = SADateTime(2019, 5, 6, 13, 14, 15);
  params[5].setAsNull();
  // Parameters are matched by name without regard to case, which :B for the parameter b shows.
  auto insert = run(u"INSERT INTO t VALUES (:i, :B, :d, :s, :w, :n)", params);
  EXPECT_FALSE(insert->hasResultSet());
  EXPECT_EQ(insert->rowsAffected(), 1);

  std::vector<SAParam> filter{SAParam(u"s")};
  filter[0].setAsString() = u"Grüße €";
  // The text is used as a filter too, so non-ASCII characters must survive binding in a condition
  // as well as in an insert.
  auto select = run(u"SELECT i, b, d, s, w, n FROM t WHERE s = :s AND i = -42", filter);
  ASSERT_TRUE(select->hasResultSet());
  EXPECT_EQ(select->columnNames(), (std::vector<std::u16string>{u"i", u"b", u"d", u"s", u"w", u"n"}));
  std::vector<SAField> fields;
  for (const auto& name : select->columnNames()) fields.emplace_back(name);
  ASSERT_TRUE(select->next(fields));
  EXPECT_EQ(fields[0].asLong(), -42);
  EXPECT_TRUE(fields[1].asBool());
  EXPECT_DOUBLE_EQ(fields[2].asDouble(), 2.5);
  EXPECT_EQ(fields[3].asString(), u"Grüße €");
  // The date is read back as text, without a fraction since the bound value has only whole
  // seconds.
  EXPECT_EQ(fields[4].asString(), u"2019-05-06 13:14:15");
  EXPECT_TRUE(fields[5].isNull());
  EXPECT_FALSE(select->next(fields));
}

TEST_F(OdbcSqliteTest, TextsLongerThanOneReadArriveWhole) {
  run(u"CREATE TABLE t (s TEXT)");
  std::vector<SAParam> params{SAParam(u"s")};
  std::u16string longText;
  // The letters repeat from a to z, so position 27 holds b again; a lost or doubled piece changes
  // the length and fails the comparison.
  for (int i = 0; i < 3000; ++i) longText += static_cast<char16_t>(u'a' + i % 26);
  params[0].setAsString() = longText;
  run(u"INSERT INTO t VALUES (:s)", params);
  auto select = run(u"SELECT s FROM t");
  std::vector<SAField> fields{SAField(u"s")};
  ASSERT_TRUE(select->next(fields));
  EXPECT_EQ(fields[0].asString(), longText);
}

TEST_F(OdbcSqliteTest, DriverErrorsThrowWithTheDriversMessage) {
  try {
    run(u"SELECT * FROM missing");
    FAIL() << "no exception";
  } catch (const SAException& e) {
    EXPECT_NE(toUtf8(e.ErrText()).find("missing"), std::string::npos) << e.what();
  }
  // A failed statement must not count as a lost connection.
  EXPECT_TRUE(session_->alive());
}

}  // namespace
}  // namespace kr::test
