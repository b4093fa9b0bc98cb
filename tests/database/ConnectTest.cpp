/*
 * Tests how a Database object connects: which protocols it tries and in what order, which login it
 * uses, and what it remembers after a success or a failure. Faults at the protocol connect points
 * make attempts fail with known codes, and the recording object collects reported errors and
 * counts hook calls. Several checks read static, process-wide state as well as the object, so they
 * depend on it being clear when a test starts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "DatabaseFixture.h"
#include "database/DatabaseProcessState.h"
#include "machine/Faults.h"
#include "sqlkit/Instances.h"

namespace kr::test {
namespace {

// Each protocol fails with a code of its own, so that the codes reported tell which
// protocols were tried, in order.
constexpr int kNamedPipesRefused = 2;
constexpr int kTcpRefused = 10061;
constexpr int kSharedMemoryRefused = 64;
constexpr int kUnspecifiedRefused = 258;

class ConnectTest : public DatabaseTest {
 protected:
  // Armed without a count, a refusal is met more than once: a stored named pipes protocol runs
  // into it twice in one Connect.
  static void Refuse(const char* faultPoint, int code) { machine::armFault(faultPoint, code); }
  static void RefuseAll() {
    Refuse("sql.connect.np", kNamedPipesRefused);
    Refuse("sql.connect.tcp", kTcpRefused);
    Refuse("sql.connect.lpc", kSharedMemoryRefused);
    Refuse("sql.connect", kUnspecifiedRefused);
  }
  // Keeps the order in which the errors were reported, which is the order of the attempts.
  static std::vector<std::int32_t> CodesReported(const RecordingDB& db) {
    std::vector<std::int32_t> codes;
    for (const auto& error : db.errors) codes.push_back(error.nativeError);
    return codes;
  }
};

struct FallbackCase {
  ConnectionProtocol stored;
  std::vector<std::int32_t> codes;
  // Lets GoogleTest name the case in its output instead of printing raw bytes.
  friend void PrintTo(const FallbackCase& c, std::ostream* os) { *os << "stored protocol " << c.stored; }
};

class FallbackTest : public ConnectTest, public ::testing::WithParamInterface<FallbackCase> {};

// The stored protocol is tried first, then the whole fallback list, even where that repeats it:
// stored TCP/IP gives 10061, 2, 10061, 258. Shared memory is tried only when it is the stored one.
// When all fail, the object keeps its stored protocol and the last code, and no hook runs.
TEST_P(FallbackTest, StoredProtocolFirstThenNamedPipesTcpAndUnspecified) {
  RefuseAll();
  auto db = Trusted(GetParam().stored);
  EXPECT_FALSE(db.Connect());
  EXPECT_EQ(CodesReported(db), GetParam().codes);
  EXPECT_EQ(db.GetProtocol(), GetParam().stored);
  EXPECT_EQ(db.GetLastNativeError(), GetParam().codes.back());
  EXPECT_EQ(db.connectedCalls, 0);
  EXPECT_EQ(RecordingDB::firstConnectCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    StoredProtocols, FallbackTest,
    ::testing::Values(
        FallbackCase{ConnectionProtocolNamedPipes,
                     {kNamedPipesRefused, kNamedPipesRefused, kTcpRefused, kUnspecifiedRefused}},
        FallbackCase{ConnectionProtocolTcpIp, {kTcpRefused, kNamedPipesRefused, kTcpRefused, kUnspecifiedRefused}},
        FallbackCase{ConnectionProtocolSharedMemory,
                     {kSharedMemoryRefused, kNamedPipesRefused, kTcpRefused, kUnspecifiedRefused}},
        FallbackCase{ConnectionProtocolUnspecified,
                     {kUnspecifiedRefused, kNamedPipesRefused, kTcpRefused, kUnspecifiedRefused}},
        // No stored protocol: the fallback list alone.
        FallbackCase{static_cast<ConnectionProtocol>(0), {kNamedPipesRefused, kTcpRefused, kUnspecifiedRefused}}));

TEST_F(ConnectTest, TheProtocolThatConnectsBecomesTheObjectsProtocol) {
  Refuse("sql.connect.np", kNamedPipesRefused);
  auto db = Trusted(ConnectionProtocolNamedPipes);
  ASSERT_TRUE(db.Connect());
  // Named pipes fail twice, once as the stored protocol and once at the head of the fallback list,
  // before TCP/IP connects.
  EXPECT_EQ(CodesReported(db), (std::vector<std::int32_t>{kNamedPipesRefused, kNamedPipesRefused}));
  EXPECT_EQ(db.GetProtocol(), ConnectionProtocolTcpIp);
  EXPECT_EQ(db.GetLastNativeError(), kNamedPipesRefused);  // the last failed attempt's
  EXPECT_EQ(db.connectedCalls, 1);
}

TEST_F(ConnectTest, ConnectOnAnOpenConnectionDoesNothingMore) {
  auto db = Trusted(ConnectionProtocolTcpIp);
  ASSERT_TRUE(db.Connect());
  // Null texts and port 0 keep the current settings, so only the protocol changes, and the open
  // connection stays.
  db.SetServer(nullptr, nullptr, nullptr, 0, ConnectionProtocolSharedMemory);
  // With every protocol refused, a real attempt would fail and report errors; success without
  // errors shows that none was made.
  RefuseAll();
  EXPECT_TRUE(db.Connect());
  EXPECT_EQ(db.connectedCalls, 1);
  EXPECT_EQ(db.GetProtocol(), ConnectionProtocolSharedMemory);
  EXPECT_TRUE(db.errors.empty());
}

TEST_F(ConnectTest, AConnectClearsOnlyTheLastNativeError) {
  auto db = Trusted();
  // SetQuery accepts a query on a missing table; the error comes only when it is executed.
  ASSERT_TRUE(db.SetQuery(u"SELECT Missing FROM NoSuchTable"));
  ASSERT_FALSE(db.Execute());
  ASSERT_NE(db.GetLastNativeError(), 0);
  const std::u16string failure = db.GetLastErrorText();
  EXPECT_TRUE(db.Connect());
  // The code is reset but the text of the earlier failure stays, so a zero code does not mean an
  // empty text.
  EXPECT_EQ(db.GetLastNativeError(), 0);
  EXPECT_EQ(db.GetLastErrorText(), failure);
}

TEST_F(ConnectTest, WindowsLoginPassesNoUserOrPassword) {
  sqlkit::addLogin("KRV", "kruser", sqlkit::LoginKind::SqlServer, "Secret1");
  RecordingDB db(kServer, kInstance, kDatabase, u"kruser", u"NotThePassword");
  EXPECT_FALSE(db.Connect());
  // 18456 is SQL Server's "login failed" error. After SetTrusted the wrong password given to the
  // constructor no longer matters.
  EXPECT_EQ(db.GetLastNativeError(), 18456);
  db.SetTrusted();
  EXPECT_TRUE(db.Connect());
}

TEST_F(ConnectTest, SetCredentialsOnAConnectedObjectLogsInAgainWithTheNewLogin) {
  sqlkit::addLogin("KRV", "kruser", sqlkit::LoginKind::SqlServer, "Secret1");
  auto db = Trusted();
  ASSERT_TRUE(db.Connect());
  db.SetCredentials(u"kruser", u"Wrong");
  // The code is there before any further Connect, so SetCredentials on a connected object logs in
  // at once.
  EXPECT_EQ(db.GetLastNativeError(), 18456);
  // A null user name keeps the current one, so only the password is corrected.
  db.SetCredentials(nullptr, u"Secret1");
  EXPECT_TRUE(db.Connect());
  // One for the Windows login and one for the corrected login; the refused login is not counted.
  EXPECT_EQ(db.connectedCalls, 2);
}

// Both steps are stored as functions so that they run inside the test, when the machine and its
// server exist, and not when the cases are registered.
struct LoginSwitchCase {
  const char* name;
  std::function<std::unique_ptr<RecordingDB>()> make;
  std::function<void(RecordingDB&)> switchLogin;
  friend void PrintTo(const LoginSwitchCase& c, std::ostream* os) { *os << c.name; }
};

class LoginSwitchTest : public ConnectTest, public ::testing::WithParamInterface<LoginSwitchCase> {};

// The statement is made, and a connection taken, before anything connects; only the new
// login can open the database.
TEST_P(LoginSwitchTest, ABoundStatementSurvivesALoginSwitchBeforeTheConnect) {
  sqlkit::addLogin("KRV", "kruser", sqlkit::LoginKind::SqlServer, "Secret1");
  const auto db = GetParam().make();
  ASSERT_TRUE(db->SetQuery(u"SELECT :n AS n"));
  ASSERT_TRUE(db->BindLong(u"n", 7, false));
  // The switch comes after the statement is prepared and bound, and before Execute makes the
  // connection. The bound value must still be 7 afterwards.
  GetParam().switchLogin(*db);
  ASSERT_TRUE(db->Execute());
  ASSERT_TRUE(db->FetchNext());
  EXPECT_EQ(db->GetFieldLong(u"n"), 7);
  // An attempt with the old login would have failed and been recorded here.
  EXPECT_TRUE(db->errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Logins, LoginSwitchTest,
                         ::testing::Values(LoginSwitchCase{
                                               "WindowsToSqlLogin",
                                               [] {
                                                 // Takes away the login that Windows authentication
                                                 // relies on here, so only kruser can open the
                                                 // database.
                                                 sqlkit::dropLogin("KRV", "BUILTIN\\Administrators");
                                                 return std::make_unique<RecordingDB>(kServer, kInstance, kDatabase,
                                                                                      ConnectionProtocolNamedPipes);
                                               },
                                               [](RecordingDB& db) { db.SetCredentials(u"kruser", u"Secret1"); }},
                                           LoginSwitchCase{"SqlToWindowsLogin",
                                                           [] {
                                                             return std::make_unique<RecordingDB>(
                                                                 kServer, kInstance, kDatabase, u"kruser", u"Wrong");
                                                           },
                                                           [](RecordingDB& db) { db.SetTrusted(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectTest, EmptySettingsKeepTheStoredOnes) {
  auto db = Trusted();
  // An empty text counts as no change, just like null, so the object still reaches its original
  // server.
  db.SetServer(u"", nullptr, u"", 0, ConnectionProtocolNamedPipes);
  EXPECT_TRUE(db.Connect());

  auto other = Trusted();
  // A real value does replace the stored one: the unknown instance makes the connect fail.
  other.SetServer(nullptr, u"NOSUCH", nullptr, 0, ConnectionProtocolNamedPipes);
  EXPECT_FALSE(other.Connect());
}

TEST_F(ConnectTest, FirstConnectHookRunsOncePerProcessAndOnlyAfterASuccess) {
  RefuseAll();
  auto failing = Trusted();
  EXPECT_FALSE(failing.Connect());
  EXPECT_EQ(RecordingDB::firstConnectCalls, 0);
  EXPECT_FALSE(Database::FirstConnectDone());
  // A failed connect leaves the pool lock unset as well; it is there only after the first success.
  EXPECT_EQ(Database::ProcessState().poolLock.load(), nullptr);

  machine::clearAllFaults();
  for (int i = 0; i < 3; ++i) {
    auto db = Trusted();
    ASSERT_TRUE(db.Connect());
  }
  // The object that failed earlier can connect later, and as the fourth success it does not run
  // the hook again.
  EXPECT_TRUE(failing.Connect());
  EXPECT_EQ(RecordingDB::firstConnectCalls, 1);
  EXPECT_EQ(RecordingDB::flagsSeenByFirstConnect, std::vector<std::int32_t>{0});
  EXPECT_TRUE(Database::FirstConnectDone());
  EXPECT_NE(Database::ProcessState().poolLock.load(), nullptr);
}

}  // namespace
}  // namespace kr::test
