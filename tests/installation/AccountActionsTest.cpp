/*
 * Calls four installer actions directly as functions, each with a test session in place of the
 * installer's handle. A test fills in the properties an action reads, runs it, and then checks the
 * properties it left or the rights stored in the machine's account database. Apart from the last
 * RequireServiceLogon call, whose result is not looked at, each run must return success, even
 * where the input is missing or unknown. Domain and users are set up inside the test that needs
 * them, before the action runs.
 */
#include <gtest/gtest.h>

#include "CustomAction.h"
#include "crt/Utf.h"
#include "machine/AccountStore.h"
#include "support/TestAccounts.h"
#include "support/TestMachine.h"

KR_CUSTOM_ACTION ExpandServiceAccount(MSIHANDLE install);
KR_CUSTOM_ACTION RequireServiceLogon(MSIHANDLE install);
KR_CUSTOM_ACTION SetIsDomain(MSIHANDLE install);
KR_CUSTOM_ACTION GrantLogonAsAService(MSIHANDLE install);

namespace {

namespace accounts = kr::machine::accounts;
using AccountActionsTest = kr::test::MachineTest;

// A backslash at any position leaves the value alone, so "svc\" stays as it is, while a name with
// "@" and no backslash still gets ".\" in front. The limit applies to the value read, not to the
// result: 255 characters are accepted and become 257.
TEST_F(AccountActionsTest, ExpandServiceAccountMarksAnAccountWithoutBackslashAsLocal) {
  const struct {
    std::u16string account;
    std::u16string expanded;
  } cases[] = {
      {u"svcuser", u".\\svcuser"},
      {u"svcuser@corp.example.com", u".\\svcuser@corp.example.com"},
      {u"CORP\\svcuser", u"CORP\\svcuser"},
      {u".\\svcuser", u".\\svcuser"},
      {u"svc\\", u"svc\\"},
      {std::u16string(255, u'a'), u".\\" + std::u16string(255, u'a')},
      // A value that does not fit the 256-character buffer is left alone.
      {std::u16string(256, u'a'), std::u16string(256, u'a')},
  };
  for (const auto& c : cases) {
    kr::test::TestSession session(kr::msi::Properties{{u"KR_SERVICE_ACCOUNT", c.account}});
    EXPECT_EQ(ExpandServiceAccount(session), kActionSuccess);
    EXPECT_EQ(session.get(u"KR_SERVICE_ACCOUNT"), c.expanded);
  }
  // A property that was never set must not come into being as a lone ".\".
  kr::test::TestSession absent;
  EXPECT_EQ(ExpandServiceAccount(absent), kActionSuccess);
  EXPECT_FALSE(absent.has(u"KR_SERVICE_ACCOUNT"));
}

TEST_F(AccountActionsTest, RequireServiceLogonAsksForCredentialsOnlyForAnotherMachine) {
  const struct {
    std::u16string server;
    bool required;
  } cases[] = {
      {u"(local)", false},
      {u"(LOCAL)\\KRV", false},
      {u"pc01", false},
      {u"PC01\\SQLEXPRESS", false},
      {u"\\KRV", false},
      {u"", false},
      {u"DBHOST", true},
      {u"dbhost\\KRV", true},
      {u".", true},
      {u"localhost", true},
      {u"127.0.0.1", true},
      {u"pc01.corp.example.com", true},
      {std::u16string(256, u'x'), false},
  };
  for (const auto& c : cases) {
    kr::test::TestSession session(kr::msi::Properties{{u"KR_DATABASE_SERVER", c.server}});
    EXPECT_EQ(RequireServiceLogon(session), kActionSuccess);
    // A property that was not set reads as empty text, so the expected value for a local server is
    // "" and not "0".
    EXPECT_EQ(session.get(u"KR_REQUIRE_SERVICE_AUTHENTICATION"), c.required ? u"1" : u"") << kr::toUtf8(c.server);
  }
  // It only ever sets "1": a local server leaves an earlier answer standing.
  kr::test::TestSession session(
      kr::msi::Properties{{u"KR_DATABASE_SERVER", u"PC01"}, {u"KR_REQUIRE_SERVICE_AUTHENTICATION", u"1"}});
  RequireServiceLogon(session);
  EXPECT_EQ(session.get(u"KR_REQUIRE_SERVICE_AUTHENTICATION"), u"1");
}

TEST_F(AccountActionsTest, SetIsDomainTellsWhetherTheComputerHasAPrimaryDnsDomain) {
  // Without a domain the action answers "0" but must not clear a domain name that is already
  // there.
  kr::test::TestSession workgroup(kr::msi::Properties{{u"KR_SYSTEM_DOMAIN_NAME", u"earlier"}});
  EXPECT_EQ(SetIsDomain(workgroup), kActionSuccess);
  EXPECT_EQ(workgroup.get(u"KR_IS_DOMAIN"), u"0");
  EXPECT_EQ(workgroup.get(u"KR_SYSTEM_DOMAIN_NAME"), u"earlier");

  kr::test::setDnsDomain("corp.example.com");
  kr::test::TestSession member;
  EXPECT_EQ(SetIsDomain(member), kActionSuccess);
  EXPECT_EQ(member.get(u"KR_IS_DOMAIN"), u"1");
  EXPECT_EQ(member.get(u"KR_SYSTEM_DOMAIN_NAME"), u"corp.example.com");
}

TEST_F(AccountActionsTest, GrantLogonAsAServiceLeavesTheRightOnTheAccount) {
  kr::test::setDnsDomain("corp.example.com");
  const auto local = kr::test::addTestUser({"svcuser", "pw"});
  const auto domain = kr::test::addTestUser({"CORP\\svcdom", "pw"});
  auto& db = testMachine_.machine().db();
  for (const auto& [property, account] :
       {std::pair{u"svcuser", local}, std::pair{u".\\svcuser", local}, std::pair{u"CORP\\svcdom", domain}}) {
    // Each pass starts without the right. The first two spellings name the same local account, so
    // the second would otherwise pass on the grant made by the first.
    accounts::revokeRight(db, account.sid, "SeServiceLogonRight");
    kr::test::TestSession session(kr::msi::Properties{{u"KR_SERVICE_ACCOUNT", property}});
    EXPECT_EQ(GrantLogonAsAService(session), kActionSuccess);
    EXPECT_EQ(accounts::rightsOf(db, account.sid), std::vector<std::string>{"SeServiceLogonRight"});
    EXPECT_EQ(session.get(u"KR_SERVICE_ACCOUNT"), property);
  }
}

TEST_F(AccountActionsTest, GrantLogonAsAServiceGrantsNothingWithoutAnAccountItFinds) {
  const auto svc = kr::test::addTestUser({"svcuser", "pw"});
  testing::internal::CaptureStderr();
  for (const char16_t* value : {u"", u"{}", u"nobody", u"svcuser@corp.example.com"}) {
    kr::test::TestSession session(kr::msi::Properties{{u"KR_SERVICE_ACCOUNT", value}});
    EXPECT_EQ(GrantLogonAsAService(session), kActionSuccess);
  }
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors,
            "GetAccountSid error!\nNo mapping between account names and security IDs was done.\r\n"
            "GetAccountSid error!\nNo mapping between account names and security IDs was done.\r\n");
  EXPECT_TRUE(accounts::rightsOf(testMachine_.machine().db(), svc.sid).empty());
}

}  // namespace
