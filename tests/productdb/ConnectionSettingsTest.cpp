/*
 * Exercises how connection settings travel from the product's registry key into a cache shared by
 * the whole process, and from there into a connect. A test stores values through the fixture and
 * creates a CKRVDB, whose construction already loads them; it then checks the load's result, the
 * cache slots, the last error and the log. A complete load is kept and the registry is not read
 * again, while a failed load is tried anew. Within one test, the loads meant to fail must
 * therefore come before the first complete one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ProductDatabaseFixture.h"
#include "crt/Utf.h"
#include "database/ConnectionSettingsCache.h"
#include "database/KRVDB.h"
#include "machine/RegistryStore.h"

namespace {

using Database::CKRVDB;
using Database::SettingsCache;
namespace registry = kr::machine::registry;

// An empty slot reads "(none)", which keeps a value that was never cached apart from one cached as
// empty text.
std::string cached(const std::atomic<const std::u16string*>& slot) {
  const auto* text = slot.load();
  return text ? kr::toUtf8(*text) : "(none)";
}

class ConnectionSettingsTest : public kr::test::ProductDatabaseTest {};

TEST_F(ConnectionSettingsTest, ALocalServerIsThisComputerOverSharedMemory) {
  setText("Server", "(Local)\\KRV");
  // For a remote server 4 means TCP/IP; here it must lose to shared memory because the server is
  // local.
  setNumber("PreferredProtocol", 4);
  CKRVDB database;
  EXPECT_TRUE(database.LoadConnectionSettings());
  EXPECT_EQ(cached(SettingsCache().server), "PC01");
  EXPECT_EQ(cached(SettingsCache().instance), "krv");
  EXPECT_EQ(cached(SettingsCache().database), "Tallyvane");
  EXPECT_EQ(database.GetProtocol(), ConnectionProtocolSharedMemory);
  EXPECT_TRUE(database.Connect());
}

// One stored preference and what it should lead to. Without a value in preferred, nothing is
// written to the registry.
struct PreferenceCase {
  const char* name;
  std::optional<std::uint32_t> preferred;
  ConnectionProtocol protocol;
  bool logged;
  // GoogleTest finds this by argument lookup and prints the case's name rather than its bytes.
  friend void PrintTo(const PreferenceCase& c, std::ostream* os) { *os << c.name; }
};

class RemoteServerPreferenceTest : public kr::test::ProductDatabaseTest,
                                   public ::testing::WithParamInterface<PreferenceCase> {};

// Each case in a process of its own: a complete load is kept for the process.
TEST_P(RemoteServerPreferenceTest, ARemoteServerTakesTheStoredPreference) {
  const auto& c = GetParam();
  setText("Server", "dbhost");
  if (c.preferred) setNumber("PreferredProtocol", *c.preferred);
  CKRVDB database;
  EXPECT_EQ(database.GetProtocol(), c.protocol);
  EXPECT_EQ(cached(SettingsCache().server), "dbhost");
  EXPECT_EQ(SettingsCache().preferredProtocol.load(), c.protocol);
  // The count is taken on the start of the line, so a case without logging proves that no number
  // at all was reported.
  EXPECT_EQ(logCount("Preferred protocol of"), c.logged ? 1 : 0);
  if (c.logged) {
    EXPECT_EQ(
        logCount("Preferred protocol of " + std::to_string(*c.preferred) + " specified in registry for connections."),
        1);
  }
}

// A stored 0 counts like no preference: named pipes, and no log line. The unknown value 3 also
// ends at named pipes, but is logged with the number found.
INSTANTIATE_TEST_SUITE_P(Preferences, RemoteServerPreferenceTest,
                         ::testing::Values(PreferenceCase{"NoneStored", std::nullopt, ConnectionProtocolNamedPipes,
                                                          false},
                                           PreferenceCase{"Zero", 0, ConnectionProtocolNamedPipes, false},
                                           PreferenceCase{"Unspecified", 1, ConnectionProtocolUnspecified, true},
                                           PreferenceCase{"TcpIp", 4, ConnectionProtocolTcpIp, true},
                                           PreferenceCase{"UnknownValue", 3, ConnectionProtocolNamedPipes, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionSettingsTest, EachMissingRequiredValueIsLoggedAndFailsTheLoad) {
  struct Case {
    const char* value;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"Server", "Could not automatically load DB Server to connect to (0) ON COMMAND '(null)'"},
      {"Database", "Could not automatically load Database to connect to (0) ON COMMAND '(null)'"},
      {"IsTrusted", "Could not automatically determine authentication type to use (0) ON COMMAND '(null)'"},
  };
  // Each load here fails, so nothing is kept for the process and the next case reads the registry
  // again.
  for (const auto& c : cases) {
    removeValue(c.value);
    CKRVDB database;
    EXPECT_FALSE(database.LoadConnectionSettings()) << c.value;
    // The last error text is the bare message; the log adds the code and the command, which are 0
    // and null as no statement was involved.
    EXPECT_EQ(kr::toUtf8(database.GetLastErrorText()) + " (0) ON COMMAND '(null)'", c.message) << c.value;
    // This is a lower bound because construction has already loaded once before the explicit call.
    EXPECT_GE(logCount(std::string("< Database > : ") + c.message), 1) << c.value;
    EXPECT_FALSE(database.Connect()) << c.value;
    // All three values are put back, whichever was removed, so that the next case misses just its
    // own.
    setText("Server", "(local)\\KRV");
    setText("Database", "Tallyvane");
    setNumber("IsTrusted", 1);
  }
}

// The load goes on after a missing value, so one load reports every value it misses.
TEST_F(ConnectionSettingsTest, OneLoadReportsEveryMissingValue) {
  removeValue("Server");
  removeValue("IsTrusted");
  setNumber("EnableMultiSubnetFailover", 7);
  CKRVDB database;
  // The counts are exact here since nothing but the constructor has loaded.
  EXPECT_EQ(logCount("Could not automatically load DB Server to connect to (0)"), 1);
  EXPECT_EQ(logCount("Could not automatically load Database to connect to (0)"), 0);
  EXPECT_EQ(logCount("Could not automatically determine authentication type to use (0)"), 1);
  // The last error is that of the value missed last; the earlier one is found in the log alone.
  EXPECT_EQ(kr::toUtf8(database.GetLastErrorText()), "Could not automatically determine authentication type to use");
  EXPECT_EQ(SettingsCache().server.load(), nullptr);
  // Optional settings are cached although the load fails, and the stored 7 arrives as a plain 1.
  EXPECT_EQ(SettingsCache().multiSubnetFailover.load(), 1);
}

TEST_F(ConnectionSettingsTest, AnEmptyOrOverlongTextCountsAsMissing) {
  // These two loads must fail before the good one below. Once a load is complete, a later change
  // of the server would not be noticed.
  for (const std::string& server : {std::string(), std::string(2048, 's')}) {
    setText("Server", server);
    CKRVDB database;
    EXPECT_FALSE(database.LoadConnectionSettings()) << server.size();
  }
  // 2047 characters is the longest text accepted; 2048 counted as missing above.
  setText("Server", std::string(2047, 's'));
  CKRVDB database;
  EXPECT_TRUE(database.LoadConnectionSettings());
}

TEST_F(ConnectionSettingsTest, WithoutTheProductKeyNothingIsReported) {
  auto& db = testMachine_.machine().db();
  registry::deleteTree(db, *registry::findPath(db, registry::Root::LocalMachine, kr::test::kProductKey));
  CKRVDB database;
  EXPECT_FALSE(database.LoadConnectionSettings());
  EXPECT_TRUE(database.GetLastErrorText().empty());
  // Looking for the settings must not create the key as a side effect.
  EXPECT_FALSE(registry::findPath(db, registry::Root::LocalMachine, kr::test::kProductKey));
}

TEST_F(ConnectionSettingsTest, ASqlLoginConnectsWithItsStoredPassword) {
  useSqlLogin("kruser", "Pa55word");
  CKRVDB database;
  EXPECT_TRUE(database.LoadConnectionSettings());
  EXPECT_TRUE(database.Connect());
  // The password must stay out of the log on the successful path as well.
  EXPECT_EQ(logText().find("Pa55word"), std::string::npos);
}

TEST_F(ConnectionSettingsTest, AStoredPasswordOpensOnlyWithItsUserName) {
  useSqlLogin("kruser", "Pa55word");
  // The stored password was protected together with the name "kruser", so changing the name alone
  // makes it unreadable.
  setText("Username", "other");
  CKRVDB database;
  EXPECT_FALSE(database.LoadConnectionSettings());
  EXPECT_EQ(kr::toUtf8(database.GetLastErrorText()), "Could not load Unencrypted SQL Password for connection");
  EXPECT_GE(logCount("Could not load Unencrypted SQL Password for connection (0) ON COMMAND '(null)'"), 1);
}

TEST_F(ConnectionSettingsTest, AStoredPasswordOpensOnlyOnItsMachine) {
  useSqlLogin("kruser", "Pa55word");
  const std::string stored =
      registry::getString(testMachine_.machine().db(), registry::Root::LocalMachine, kr::test::kProductKey, "Password");
  // From here on the load reads the registry of this second machine. It gets the same stored
  // password and user name, so the machine is what differs.
  kr::test::TestMachine other;
  registry::setString(other.machine().db(), registry::Root::LocalMachine, kr::test::kProductKey, "Password", stored);
  registry::setString(other.machine().db(), registry::Root::LocalMachine, kr::test::kProductKey, "Username", "kruser");
  // Server and database are filled with any text, and IsTrusted 0 asks for a SQL login, so the
  // password is the one thing left that can fail.
  for (const char* name : {"Server", "Database"})
    registry::setString(other.machine().db(), registry::Root::LocalMachine, kr::test::kProductKey, name, "x");
  registry::setDword(other.machine().db(), registry::Root::LocalMachine, kr::test::kProductKey, "IsTrusted", 0);
  CKRVDB database;
  EXPECT_FALSE(database.LoadConnectionSettings());
  EXPECT_EQ(kr::toUtf8(database.GetLastErrorText()), "Could not load Unencrypted SQL Password for connection");
}

TEST_F(ConnectionSettingsTest, ASqlLoginWithoutUserNameReportsBothAndKeepsNoLogin) {
  useSqlLogin("kruser", "Pa55word");
  removeValue("Username");
  CKRVDB database;
  EXPECT_FALSE(database.LoadConnectionSettings());
  // The missing name also costs the password, which cannot be opened without it, so both messages
  // appear.
  EXPECT_GE(logCount("Could not load SQL User connect with (0) ON COMMAND '(null)'"), 1);
  EXPECT_GE(logCount("Could not load Unencrypted SQL Password for connection (0) ON COMMAND '(null)'"), 1);
  EXPECT_EQ(SettingsCache().user.load(), nullptr);
}

// A load that failed on the password has cached its server; the complete load after it
// names a server without an instance, and the cache must not keep the earlier one's.
TEST_F(ConnectionSettingsTest, AServerWithoutInstanceDropsTheInstanceOfAnEarlierLoad) {
  useSqlLogin("kruser", "Pa55word");
  const std::string stored =
      registry::getString(testMachine_.machine().db(), registry::Root::LocalMachine, kr::test::kProductKey, "Password");
  // This text cannot be opened as a password, which makes the load fail after it has cached server
  // and instance.
  setText("Password", "00");
  {
    CKRVDB failed;
    EXPECT_EQ(cached(SettingsCache().instance), "krv");
  }
  setText("Password", stored);
  setText("Server", "dbhost");
  {
    // The earlier load was incomplete, so this object reads the registry again and finds the new
    // server.
    CKRVDB complete;
    EXPECT_TRUE(complete.LoadConnectionSettings());
  }
  EXPECT_EQ(cached(SettingsCache().server), "dbhost");
  EXPECT_EQ(cached(SettingsCache().instance), "");
}

TEST_F(ConnectionSettingsTest, ALaterObjectOfTheProcessUsesTheCacheNotTheRegistry) {
  useSqlLogin("kruser", "Pa55word");
  {
    CKRVDB first;
    ASSERT_TRUE(first.Connect());
  }
  // Without these two values a fresh load would fail and log, so success below can come from the
  // cache alone.
  removeValue("Server");
  removeValue("Password");
  // The count before the second object is the baseline; the check is that no report is added.
  const int reports = logCount("Could not");
  CKRVDB second;
  EXPECT_TRUE(second.LoadConnectionSettings());
  EXPECT_TRUE(second.Connect());
  EXPECT_EQ(logCount("Could not"), reports);
  // The cache outlives the object, so it holds the password in protected form and not as plain
  // text.
  EXPECT_EQ(SettingsCache().protectedPassword.load()->find(u"Pa55word"), std::u16string::npos);
}

}  // namespace
