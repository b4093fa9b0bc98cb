// The road of a secondary server through krsetup, on two machines of one network: the
// primary server's tracking service answers on its pipe (or its Service Control Manager
// answers for it), and the secondary finds the database and checks the upgrade against it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "HostProcess.h"
#include "support/ServedPipe.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Fixture with two machine folders: the test's own machine plays the primary, and a second folder
// under home() plays the secondary. A plain krsetup() call acts on the primary, while
// onSecondary() and runOnSecondary() add the --machine option that sends a command to the other
// folder.
class SecondaryServerTest : public kr::test::HostTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(setComputerName("PRIMARY"));
    ASSERT_EQ(krsetup({"reg", "add", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", "/v", "Hostname",
                       "/d", "primary", "/f"})
                  .status,
              0);
    // The schema version and the two Services rows are the data the first test checks against:
    // 1702 comes back as the original database version, 17.2 is the version the newer installer is
    // compared with, and PRIMARY, not VM, is reported as the existing primary server.
    ASSERT_EQ(krsetup({"sql", "create-database", "KRV", "Tallyvane", "--schema-version", "1702"}).status, 0);
    ASSERT_EQ(krsetup({"sql", "run", "(local)\\KRV@Tallyvane",
                       "INSERT INTO Services (Type, Version, NetBIOSName, Active, ConditionBits) VALUES "
                       "(3, '17.2', 'PRIMARY', 1, 0), (2, '17.2', 'VM', 1, 0)"})
                  .status,
              0);
    // The secondary's folder has to be initialised before the next command, which runs on it and
    // ties the name PRIMARY to the primary's machine folder.
    ASSERT_EQ(krsetup({"machine", "init", secondary()}).status, 0);
    ASSERT_EQ(onSecondary({"network", "add", "PRIMARY", machineRoot().string()}).status, 0);
  }

  std::string secondary() const { return (home() / "secondary").string(); }

  kr::test::HostResult onSecondary(std::vector<std::string> args) {
    args.insert(args.end(), {"--machine", secondary()});
    return krsetup(args);
  }
  // Puts the options ahead of the action names, so {"CheckInstallConditions"} becomes run
  // --machine DIR CheckInstallConditions.
  kr::test::HostResult runOnSecondary(std::vector<std::string> args) {
    args.insert(args.begin(), {"run", "--machine", secondary()});
    return krsetup(args);
  }
};

TEST_F(SecondaryServerTest, TheAnsweringPrimaryNamesTheDatabaseThatTheSecondaryFinds) {
  kr::test::ServedPipe served(machineRoot(), {"--database-server", "PRIMARY\\KRV", "--database-catalog", "Tallyvane"});
  // Both actions share one run: no database is named on the command line, so the second must work
  // from the properties the first one set.
  const auto found = runOnSecondary({"GetDatabaseConnectionInformation", "CheckForExistingDatabase",
                                     "KR_PRIMARY_SERVER=\\\\PRIMARY", "KR_DATABASE_USE_EXPRESS=1"});
  EXPECT_EQ(found.status, 0) << found.err;
  for (const char* line : {"KR_PRIMARY_SERVER_RESULT = \"0\"", "KR_DATABASE_SERVER = \"PRIMARY\\KRV\"",
                           "KR_DATABASE_CATALOG = \"Tallyvane\"", "KR_EXISTING_DATABASE_DETECTED = \"1\"",
                           "KR_EXISTING_PRIMARY_SERVER = \"PRIMARY\""})
    EXPECT_THAT(found.out, HasSubstr(line));

  ASSERT_EQ(
      runOnSecondary({"SetDatabaseConnection", "KR_DATABASE_SERVER=PRIMARY\\KRV", "KR_DATABASE_CATALOG=Tallyvane"})
          .status,
      0);
  // The file version 17.3 is above the 17.2 recorded in Services, which raises the failure
  // property. The connection is not passed again, so it has to come from what the previous run
  // saved on the secondary.
  const auto checked = runOnSecondary({"--fact", "process.file_version=17.3.0.0", "CheckInstallConditions",
                                       "KR_FEATURE_TRACKING=1", "KR_DatabaseVersion=1702"});
  EXPECT_THAT(checked.out, HasSubstr("KR_FAIL_NEWER_THAN_PRIMARY = \"1\""));
  EXPECT_THAT(checked.out, HasSubstr("KR_OriginalDatabaseVersion = \"1702\""));
}

TEST_F(SecondaryServerTest, WithoutThePipeThePrimarysManagerGivesOnlyAState) {
  // The steps build on one another, as the primary is not reset between them: no service gives 2,
  // a created but stopped one gives 1, a started one gives 0.
  const struct {
    std::optional<std::vector<std::string>> sc;  // what is done on the primary first
    const char* result;
  } steps[] = {
      {std::nullopt, "\"2\""},
      {std::vector<std::string>{"sc", "create", "ZERedeviva", "binPath=", "C:\\ZERedeviva.exe"}, "\"1\""},
      {std::vector<std::string>{"sc", "start", "ZERedeviva"}, "\"0\""},
  };
  for (const auto& step : steps) {
    if (step.sc) {
      ASSERT_EQ(krsetup(*step.sc).status, 0);
    }
    const auto asked = runOnSecondary({"GetDatabaseConnectionInformation", "KR_PRIMARY_SERVER=PRIMARY"});
    EXPECT_THAT(asked.out, HasSubstr(std::string("KR_PRIMARY_SERVER_RESULT = ") + step.result));
    EXPECT_THAT(asked.out, Not(HasSubstr("KR_DATABASE_SERVER")));
  }
}

}  // namespace
