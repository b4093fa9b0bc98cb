/*
 * Runs the setup action that judges whether an installation fits what is already there, and
 * compares the result properties it sets. The judgement draws on the chosen features and schema
 * version in the session, the installed version in the registry, the Services rows and schema
 * version in the database, and the file version of the host process. Each test arranges these
 * through the fixture's helpers before check() runs the action. A result that was never set is
 * missing from the map, so an empty map means nothing was reported.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "CustomAction.h"
#include "ProductDatabaseFixture.h"
#include "crt/Utf.h"
#include "machine/RegistryStore.h"
#include "msi/Session.h"

KR_CUSTOM_ACTION CheckInstallConditions(MSIHANDLE install);

namespace {

namespace registry = kr::machine::registry;
using Results = std::map<std::u16string, std::u16string>;

// The check looks at these names alone; a result property missing from this list would go
// unnoticed by the tests.
constexpr const char16_t* kResultProperties[] = {
    u"KR_FAIL_UPDATING_FULL_FROM_CLIENT",
    u"KR_OriginalDatabaseVersion",
    u"KR_DATABASE_WILL_UPGRADE_WARNING",
    u"KR_PRIMARY_WILL_UPGRADE_WARNING",
    u"KR_FAIL_NEWER_THAN_PRIMARY",
    u"KR_WARN_VERSION_IS_OLDER_THAN_PRIMARY",
    u"PreviousVersion",
    u"KR_FAIL_DIFFERENT_BUILD",
};

// The 32-bit view of the product key, where a 32-bit process on 64-bit Windows reads
// the installed version.
constexpr const char* kProductKey32 = "SOFTWARE\\WOW6432Node\\Corvane\\Tallyvane";

class InstallConditionsTest : public kr::test::ProductDatabaseTest {
 protected:
  void SetUp() override {
    // The base fixture has to be set up first; the host's version is then fixed at the build the
    // cases are written against.
    ProductDatabaseTest::SetUp();
    testMachine_.machine().setFact("process.file_version", "9.2.0.16");
  }

  // The result properties the action set.
  Results check(kr::msi::Properties properties) {
    kr::test::TestSession session(std::move(properties));
    EXPECT_EQ(CheckInstallConditions(session), kActionSuccess);
    // Presence is asked for separately, so that a property set to "0" differs from one that was
    // not set.
    Results set;
    for (const char16_t* name : kResultProperties)
      if (session.has(name)) set[name] = session.get(name);
    return set;
  }

  void installedVersion(const std::string& text, const char* key = kProductKey32) {
    registry::setString(testMachine_.machine().db(), registry::Root::LocalMachine, key, "Version", text);
  }
  void databaseVersion(std::int64_t version) { exec("UPDATE _DB_STATS SET Version = " + std::to_string(version)); }
  // An empty version is stored as NULL. The update reaches only rows that already exist, so the
  // type 3 rows must be added before this is called.
  void primaryVersion(const std::string& version) {
    exec("UPDATE Services SET Version = " + (version.empty() ? "NULL" : "'" + version + "'") + " WHERE Type = 3");
  }
};

// The tracking feature is chosen and the setup brings schema 1800, which is enough to start the
// database checks.
const kr::msi::Properties kTracking{{u"KR_FEATURE_TRACKING", u"1"}, {u"KR_DatabaseVersion", u"1800"}};

TEST_F(InstallConditionsTest, APrintClientOnlySetupChecksOnlyItsFeatures) {
  // The installed build differs from the host's, so a check that went on past the print client's
  // own would show up in the results.
  installedVersion("9.2.0.15");
  addService("PC01", 3, 1, 0);
  // Both "1" and "yes" mark a print-client-only setup, which then reports nothing but a chosen
  // full feature. With "0" the usual checks run. The last case does not choose tracking, so the
  // database is not consulted although PC01 has an active row.
  const struct {
    kr::msi::Properties properties;
    Results results;
  } cases[] = {
      {{{u"KR_PRINT_CLIENT_ONLY", u"1"}}, {}},
      {{{u"KR_PRINT_CLIENT_ONLY", u"yes"}, {u"KR_FEATURE_TRACKING", u"1"}},
       {{u"KR_FAIL_UPDATING_FULL_FROM_CLIENT", u"1"}}},
      {{{u"KR_PRINT_CLIENT_ONLY", u"1"}, {u"KR_FEATURE_ADMIN_CONSOLE", u"1"}},
       {{u"KR_FAIL_UPDATING_FULL_FROM_CLIENT", u"1"}}},
      {{{u"KR_PRINT_CLIENT_ONLY", u"0"}, {u"KR_FEATURE_ADMIN_CONSOLE", u"1"}},
       {{u"PreviousVersion", u"9.2.0.15"}, {u"KR_FAIL_DIFFERENT_BUILD", u"1"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.properties), c.results);
}

TEST_F(InstallConditionsTest, TheDatabaseTellsHowAnUpgradeAffectsTheOtherServers) {
  const struct {
    const char* name;
    int thisType;          // this server's Services type; 0 for no active row
    bool otherServer;      // another active server
    std::int64_t version;  // the database's schema version
    std::string primary;   // the primary server's version
    const char16_t* setupVersion;
    Results results;
  } cases[] = {
      {"the only server", 3, false, 1702, "9.2.0.16", u"1800", {{u"KR_OriginalDatabaseVersion", u"1702"}}},
      {"primary, older database",
       3,
       true,
       1702,
       "9.2.0.16",
       u"1800",
       {{u"KR_OriginalDatabaseVersion", u"1702"}, {u"KR_DATABASE_WILL_UPGRADE_WARNING", u"1"}}},
      {"primary, same database",
       3,
       true,
       1800,
       "9.2.0.16",
       u"1800",
       {{u"KR_OriginalDatabaseVersion", u"1800"}, {u"KR_PRIMARY_WILL_UPGRADE_WARNING", u"1"}}},
      {"primary, no setup version",
       3,
       true,
       1702,
       "9.2.0.16",
       nullptr,
       {{u"KR_OriginalDatabaseVersion", u"1702"}, {u"KR_PRIMARY_WILL_UPGRADE_WARNING", u"1"}}},
      {"primary, negative database version",
       3,
       true,
       -5,
       "9.2.0.16",
       u"1800",
       {{u"KR_OriginalDatabaseVersion", u"-5"}, {u"KR_PRIMARY_WILL_UPGRADE_WARNING", u"1"}}},
      {"secondary, older primary",
       2,
       true,
       1702,
       "9.2.0.15",
       u"1800",
       {{u"KR_OriginalDatabaseVersion", u"1702"}, {u"KR_FAIL_NEWER_THAN_PRIMARY", u"1"}}},
      {"secondary, primary without version",
       2,
       true,
       1702,
       "",
       u"1800",
       {{u"KR_OriginalDatabaseVersion", u"1702"}, {u"KR_FAIL_NEWER_THAN_PRIMARY", u"1"}}},
      {"secondary, newer database",
       2,
       true,
       1900,
       "9.2.0.16",
       u"1800",
       {{u"KR_OriginalDatabaseVersion", u"1900"}, {u"KR_WARN_VERSION_IS_OLDER_THAN_PRIMARY", u"1"}}},
      {"secondary, newer primary, older database",
       2,
       true,
       1702,
       "9.10.0.0",
       u"1800",
       {{u"KR_OriginalDatabaseVersion", u"1702"}}},
      {"no active row of this server", 0, true, 1702, "9.2.0.16", u"1800", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows of the case before would otherwise count as further servers.
    exec("DELETE FROM Services");
    if (c.thisType) addService("PC01", c.thisType, 1, 0);
    addService("PC01", 3, 0, 0);  // an inactive row never counts
    // The other server takes the opposite role: type 2 beside a primary, or else type 3, which
    // makes SECOND1 the primary whose version is compared.
    if (c.otherServer) addService("SECOND1", c.thisType == 3 ? 2 : 3, 1, 0);
    databaseVersion(c.version);
    // This must follow the inserts, because it updates the rows they made.
    primaryVersion(c.primary);
    kr::msi::Properties properties{{u"KR_FEATURE_TRACKING", u"1"}};
    // A null pointer leaves the property out altogether, which is not the same as setting it to
    // empty text.
    if (c.setupVersion) properties[u"KR_DatabaseVersion"] = c.setupVersion;
    EXPECT_EQ(check(properties), c.results);
  }
}

TEST_F(InstallConditionsTest, AnUnreachableDatabaseSkipsOnlyTheDatabaseChecks) {
  addService("PC01", 3, 1, 0);
  // With the database up, the second active server would bring an upgrade warning; with it down,
  // the installed version is still compared.
  addService("SECOND1", 2, 1, 0);
  installedVersion("9.2.0.15");
  takeDatabaseDown();
  EXPECT_EQ(check(kTracking), (Results{{u"PreviousVersion", u"9.2.0.15"}, {u"KR_FAIL_DIFFERENT_BUILD", u"1"}}));
}

TEST_F(InstallConditionsTest, TheInstalledVersionIsComparedWithTheHostsBuild) {
  // Eight characters and 55 blanks make 63, the longest version accepted. One blank more and the
  // installed version counts as absent.
  const std::string longest = "9.2.0.15" + std::string(55, ' ');
  const struct {
    std::string installed;
    const char* host;
    Results results;
  } cases[] = {
      {"9.2.0.15", "9.2.0.16", {{u"PreviousVersion", u"9.2.0.15"}, {u"KR_FAIL_DIFFERENT_BUILD", u"1"}}},
      {"9.2.0.15", "9.2.1.15", {{u"PreviousVersion", u"9.2.0.15"}, {u"KR_FAIL_DIFFERENT_BUILD", u"0"}}},
      {"9.2.0.16", "9.2.0.16", {{u"PreviousVersion", u"9.2.0.16"}, {u"KR_FAIL_DIFFERENT_BUILD", u"0"}}},
      {"9.2", "9.2.0.16", {{u"PreviousVersion", u"9.2"}, {u"KR_FAIL_DIFFERENT_BUILD", u"1"}}},
      {"0.9.0.1", "0.9.0.2", {{u"PreviousVersion", u"0.9.0.1"}}},
      {"release 9", "9.2.0.16", {{u"PreviousVersion", u"release 9"}}},
      {longest, "9.2.0.16", {{u"PreviousVersion", kr::fromUtf8(longest)}, {u"KR_FAIL_DIFFERENT_BUILD", u"1"}}},
      {longest + " ", "9.2.0.16", {}},
      {"", "9.2.0.16", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installed);
    installedVersion(c.installed);
    testMachine_.machine().setFact("process.file_version", c.host);
    // No feature is chosen, so the results come from the version comparison alone.
    EXPECT_EQ(check({}), c.results);
  }
}

TEST_F(InstallConditionsTest, TheInstalledVersionIsReadInTheProcesssOwnView) {
  // The version is stored in the 64-bit view, which a 32-bit process does not see. Only after the
  // fact makes the process native is the same value found.
  installedVersion("9.2.0.15", kr::test::kProductKey);
  EXPECT_EQ(check({}), Results{});
  testMachine_.machine().setFact("process.wow64", "0");
  EXPECT_EQ(check({}), (Results{{u"PreviousVersion", u"9.2.0.15"}, {u"KR_FAIL_DIFFERENT_BUILD", u"1"}}));
}

}  // namespace
