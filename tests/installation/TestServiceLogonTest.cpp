/*
 * Runs TestServiceLogon on a simulated computer and checks the code it leaves in KR_LOGIN_ERROR.
 * Each case passes its properties to loginError, which opens a session, runs the action and reads
 * the code back. KR_REMOTE_DB_AUTH_TYPE chooses between connecting with an SQL Server login and
 * logging on the service account, which is followed by a connect only when KR_DATABASE_USE_EXPRESS
 * is "0". The code is 0 for success, 1 for unusable input or a failed logon, 2 for an account
 * without the needed rights and 3 for a failed connect. SetUp builds the instance and the
 * accounts; TearDown clears the connection state.
 */
#include <gtest/gtest.h>

#include "CustomAction.h"
#include "crt/Utf.h"
#include "machine/AccountStore.h"
#include "machine/ThreadIdentity.h"
#include "sqlkit/Instances.h"
#include "support/DatabaseProcessReset.h"
#include "support/TestAccounts.h"
#include "support/TestMachine.h"

KR_CUSTOM_ACTION TestServiceLogon(MSIHANDLE install);

namespace {

namespace accounts = kr::machine::accounts;
namespace sqlkit = kr::sqlkit;
using kr::msi::Properties;

// The instance KRV of this computer holds the product database "KRV", with the SQL
// Server login kruser and, until a test drops it, the Windows login of Administrators.
class TestServiceLogonTest : public kr::test::MachineTest {
 protected:
  void SetUp() override {
    sqlkit::createDatabase("KRV", "KRV");
    sqlkit::addLogin("KRV", "kruser", sqlkit::LoginKind::SqlServer, "Secret#1");
    kr::test::setDnsDomain("corp.example.com");
    kr::test::addTestUser({"svcadmin", "Adm1n!", true});
    kr::test::addTestUser({"CORP\\svcdomain", "D0main!", true});
    // Added without the administrator flag that the two accounts above have, and without the right
    // to log on as a batch job.
    kr::test::addTestUser({"nobatch", "N0batch!"});
    const auto clerk = kr::test::addTestUser({"clerk", "Cl3rk!"});
    // With this right clerk can log on, so only the missing administrator membership is left to
    // refuse it. Together with nobatch this covers two separate ways to code 2.
    accounts::grantRight(testMachine_.machine().db(), clerk.sid, "SeBatchLogonRight");
  }
  // A connection pooled by one test would spare the next its logins.
  void TearDown() override { kr::test::ResetDatabaseProcessState(); }

  // Only the named accounts may log in to the instance with Windows authentication.
  void allowOnlyWindowsLogins(std::initializer_list<const char*> names) {
    // As long as this login exists, any administrator of the computer gets in through the group,
    // the test process included, and the names below would make no difference.
    sqlkit::dropLogin("KRV", "BUILTIN\\Administrators");
    for (const char* name : names) sqlkit::addLogin("KRV", name, sqlkit::LoginKind::WindowsAccount);
  }

  // The action reports its finding only through the property, so its result has to be success even
  // for a refused login.
  std::u16string loginError(Properties properties) {
    kr::test::TestSession session(std::move(properties));
    EXPECT_EQ(TestServiceLogon(session), kActionSuccess);
    // The action may take on the service account's identity for the connect. Checking the thread
    // after every case makes sure that it is given back on the failing paths as well.
    EXPECT_EQ(kr::machine::callingThreadIdentity().account, "PC01\\Administrator");
    return session.get(u"KR_LOGIN_ERROR");
  }
};

// Account and password are assigned and replace what more holds. Server and catalog are added with
// emplace, which keeps an entry that is already there, so a case can name a different target
// through more.
Properties ServiceAccount(const char16_t* account, const char16_t* password, Properties more = {}) {
  more[u"KR_SERVICE_ACCOUNT"] = account;
  more[u"KR_SERVICE_PASSWORD"] = password;
  more.emplace(u"KR_DATABASE_SERVER", u"(local)\\KRV");
  more.emplace(u"KR_DATABASE_CATALOG", u"KRV");
  return more;
}

// Follows the same rule as ServiceAccount: the login is assigned, while authentication type,
// server and catalog are only defaults that more can replace.
Properties SqlLogin(const char16_t* user, const char16_t* password, Properties more = {}) {
  more[u"KR_USER"] = user;
  more[u"KR_PASSWORD"] = password;
  more.emplace(u"KR_REMOTE_DB_AUTH_TYPE", u"2");
  more.emplace(u"KR_DATABASE_SERVER", u"(local)\\KRV");
  more.emplace(u"KR_DATABASE_CATALOG", u"KRV");
  return more;
}

TEST_F(TestServiceLogonTest, TheAuthenticationTypeTwoChoosesTheSqlServerLogin) {
  // The SQL Server login is good and the service account is missing, so the branch shows.
  const struct {
    const char16_t* authType;
    std::u16string loginError;
  } cases[] = {
      {u"2", u"0"}, {u" 2", u"0"},  {u"2x", u"0"}, {u"+2", u"0"}, {u"1", u"1"},
      {u"", u"1"},  {u"abc", u"1"}, {u"02", u"0"}, {u"12", u"1"},
  };
  for (const auto& c : cases) {
    Properties properties = SqlLogin(u"kruser", u"Secret#1");
    properties[u"KR_REMOTE_DB_AUTH_TYPE"] = c.authType;
    EXPECT_EQ(loginError(properties), c.loginError) << kr::toUtf8(c.authType);
  }
  Properties absent = SqlLogin(u"kruser", u"Secret#1");
  // An undefined property cannot be written in the table above, so it is tested by itself. It
  // counts as not 2.
  absent.erase(u"KR_REMOTE_DB_AUTH_TYPE");
  EXPECT_EQ(loginError(absent), u"1");
}

TEST_F(TestServiceLogonTest, TheSqlServerBranchConnectsWithTheGivenLogin) {
  // Login, computer and instance names match in any letter case, the password only as written. An
  // empty login or password, or a password of 260 characters, gives 1 without a connect. A server
  // or catalog that is too long is cut and still tried, and since the cut name matches nothing the
  // result is 3.
  const struct {
    Properties properties;
    std::u16string loginError;
  } cases[] = {
      {SqlLogin(u"kruser", u"Secret#1"), u"0"},
      {SqlLogin(u"KRUSER", u"Secret#1", {{u"KR_DATABASE_SERVER", u"pc01\\krv"}}), u"0"},
      {SqlLogin(u"kruser", u"secret#1"), u"3"},
      {SqlLogin(u"intruder", u"Secret#1"), u"3"},
      {SqlLogin(u"kruser", u"Secret#1", {{u"KR_DATABASE_CATALOG", u"NoSuchDb"}}), u"3"},
      {SqlLogin(u"kruser", u"Secret#1", {{u"KR_DATABASE_SERVER", u"(local)\\NOSUCH"}}), u"3"},
      {SqlLogin(u"kruser", u""), u"1"},
      {SqlLogin(u"", u"Secret#1"), u"1"},
      {SqlLogin(u"kruser", std::u16string(260, u'x').c_str()), u"1"},
      // A target that does not fit its buffer is used as far as it was read.
      {SqlLogin(u"kruser", u"Secret#1", {{u"KR_DATABASE_SERVER", u"(local)\\KRV" + std::u16string(300, u'x')}}), u"3"},
      {SqlLogin(u"kruser", u"Secret#1", {{u"KR_DATABASE_CATALOG", std::u16string(300, u'K')}}), u"3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(loginError(c.properties), c.loginError) << kr::toUtf8(c.properties.at(u"KR_USER"));
}

TEST_F(TestServiceLogonTest, TheServiceAccountMustLogOnAndBeAnAdministrator) {
  // The first six cases end before any database is involved, so they need no
  // KR_DATABASE_USE_EXPRESS. The last two go on to connect and get in through the Administrators
  // login, which is still present in this test.
  const struct {
    Properties properties;
    std::u16string loginError;
  } cases[] = {
      {ServiceAccount(u".\\svcadmin", u"1"), u"1"},
      {ServiceAccount(u".\\svcadmin", u""), u"1"},
      {ServiceAccount(u"", u"Adm1n!"), u"1"},
      {ServiceAccount(u".\\nobody", u"Adm1n!"), u"1"},
      {ServiceAccount(u".\\nobatch", u"N0batch!"), u"2"},
      {ServiceAccount(u".\\clerk", u"Cl3rk!"), u"2"},
      {ServiceAccount(u".\\svcadmin", u"Adm1n!", {{u"KR_DATABASE_USE_EXPRESS", u"0"}}), u"0"},
      {ServiceAccount(u"CORP\\svcdomain", u"D0main!", {{u"KR_DATABASE_USE_EXPRESS", u"0"}}), u"0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(loginError(c.properties), c.loginError) << kr::toUtf8(c.properties.at(u"KR_SERVICE_ACCOUNT"));
}

TEST_F(TestServiceLogonTest, OnlyAnExistingSqlServerIsTestedAndItSeesTheServiceAccount) {
  // The process itself (PC01\Administrator) may not log in; the service account may.
  allowOnlyWindowsLogins({"PC01\\svcadmin", "CORP\\svcdomain"});
  // The accounts are given in three forms: a bare name for a local account, user@domain, and ".\"
  // for this computer. The last two cases use an account that may log in, so their 3 comes from
  // the target: an instance that does not exist and a catalog name that is too long to be read
  // whole.
  const struct {
    Properties properties;
    std::u16string loginError;
  } cases[] = {
      {ServiceAccount(u"svcadmin", u"Adm1n!", {{u"KR_DATABASE_USE_EXPRESS", u"0"}}), u"0"},
      {ServiceAccount(u"svcdomain@corp.example.com", u"D0main!", {{u"KR_DATABASE_USE_EXPRESS", u"0"}}), u"0"},
      {ServiceAccount(u".\\svcadmin", u"Adm1n!",
                      {{u"KR_DATABASE_USE_EXPRESS", u"0"}, {u"KR_DATABASE_SERVER", u"(local)\\NOSUCH"}}),
       u"3"},
      {ServiceAccount(u".\\svcadmin", u"Adm1n!",
                      {{u"KR_DATABASE_USE_EXPRESS", u"0"}, {u"KR_DATABASE_CATALOG", std::u16string(300, u'K')}}),
       u"3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(loginError(c.properties), c.loginError) << kr::toUtf8(c.properties.at(u"KR_SERVICE_ACCOUNT"));
}

TEST_F(TestServiceLogonTest, AnInstanceThatRefusesTheServiceAccountGivesThree) {
  allowOnlyWindowsLogins({"PC01\\someoneelse"});
  // Proves first that the instance does refuse this account, so that the 0 in the checks below can
  // only mean that no connect was tried.
  EXPECT_EQ(loginError(ServiceAccount(u".\\svcadmin", u"Adm1n!", {{u"KR_DATABASE_USE_EXPRESS", u"0"}})), u"3");
  // Without an existing SQL Server no connect is tried, so the refusal does not show.
  // A value cut to its buffer is not the "0" it begins with.
  for (const std::u16string& useExpress :
       {std::u16string(u"1"), std::u16string(), std::u16string(u"00"), std::u16string(u" 0"), std::u16string(u"0 "),
        u"0" + std::u16string(300, u' ')})
    EXPECT_EQ(loginError(ServiceAccount(u".\\svcadmin", u"Adm1n!", {{u"KR_DATABASE_USE_EXPRESS", useExpress}})), u"0")
        << kr::toUtf8(useExpress);
  // An undefined property is treated like any value other than exactly "0".
  EXPECT_EQ(loginError(ServiceAccount(u".\\svcadmin", u"Adm1n!")), u"0");
}

}  // namespace
