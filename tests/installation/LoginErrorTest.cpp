/*
 * Runs the login check for a range of accounts and passwords and compares the code it leaves in
 * KR_LOGIN_ERROR. The fixture first creates the users, as the outcome depends on both the password
 * and the rights of the account. Each run returns success to the installer, so the property alone
 * carries the verdict.
 */
#include <gtest/gtest.h>

#include "CustomAction.h"
#include "crt/Utf.h"
#include "machine/AccountStore.h"
#include "machine/ThreadIdentity.h"
#include "support/TestAccounts.h"
#include "support/TestMachine.h"

KR_CUSTOM_ACTION Validate_Login_DCOM(MSIHANDLE install);

namespace {

namespace accounts = kr::machine::accounts;

class ValidateLoginDcomTest : public kr::test::MachineTest {
 protected:
  void SetUp() override {
    kr::test::setDnsDomain("corp.example.com");
    kr::test::addTestUser({"svcadmin", "Adm1n!", true});
    kr::test::addTestUser({"CORP\\svcdomain", "D0main!", true});
    kr::test::addTestUser({"gone", "G0ne!", true, false});
    kr::test::addTestUser({"nobatch", "N0batch!"});
    const auto clerk = kr::test::addTestUser({"clerk", "Cl3rk!"});
    // With this right added, clerk differs from nobatch, yet both end in 2. The batch logon right
    // alone is therefore not enough for 0.
    accounts::grantRight(testMachine_.machine().db(), clerk.sid, "SeBatchLogonRight");
  }
};

// 0 is given for local and domain spellings alike, with or without ".\" in front. 1 covers wrong,
// missing or overlong passwords as well as missing or unknown accounts, so it does not tell which
// part was wrong.
TEST_F(ValidateLoginDcomTest, ReportsTheOutcomeOfTheAccountTestInLoginError) {
  const struct {
    kr::msi::Properties properties;
    std::u16string loginError;
  } cases[] = {
      {{{u"KR_SERVICE_ACCOUNT", u".\\svcadmin"}, {u"KR_SERVICE_PASSWORD", u"Adm1n!"}}, u"0"},
      {{{u"KR_SERVICE_ACCOUNT", u"svcadmin"}, {u"KR_SERVICE_PASSWORD", u"Adm1n!"}}, u"0"},
      {{{u"KR_SERVICE_ACCOUNT", u"CORP\\svcdomain"}, {u"KR_SERVICE_PASSWORD", u"D0main!"}}, u"0"},
      {{{u"KR_SERVICE_ACCOUNT", u"svcdomain@corp.example.com"}, {u"KR_SERVICE_PASSWORD", u"D0main!"}}, u"0"},
      {{{u"KR_SERVICE_ACCOUNT", u".\\svcadmin"}, {u"KR_SERVICE_PASSWORD", u"1"}}, u"1"},
      {{{u"KR_SERVICE_ACCOUNT", u".\\svcadmin"}}, u"1"},
      {{{u"KR_SERVICE_PASSWORD", u"Adm1n!"}}, u"1"},
      {{{u"KR_SERVICE_ACCOUNT", u".\\svcadmin"}, {u"KR_SERVICE_PASSWORD", std::u16string(260, u'x')}}, u"1"},
      {{{u"KR_SERVICE_ACCOUNT", u".\\gone"}, {u"KR_SERVICE_PASSWORD", u"G0ne!"}}, u"1"},
      {{{u"KR_SERVICE_ACCOUNT", u".\\nobody"}, {u"KR_SERVICE_PASSWORD", u"Adm1n!"}}, u"1"},
      // Logged on, but without a token to impersonate: no batch logon right.
      {{{u"KR_SERVICE_ACCOUNT", u".\\nobatch"}, {u"KR_SERVICE_PASSWORD", u"N0batch!"}}, u"2"},
      {{{u"KR_SERVICE_ACCOUNT", u".\\clerk"}, {u"KR_SERVICE_PASSWORD", u"Cl3rk!"}}, u"2"},
  };
  for (const auto& c : cases) {
    kr::test::TestSession session(c.properties);
    EXPECT_EQ(Validate_Login_DCOM(session), kActionSuccess);
    EXPECT_EQ(session.get(u"KR_LOGIN_ERROR"), c.loginError) << kr::toUtf8(session.get(u"KR_SERVICE_ACCOUNT"));
    // The check may take on the tested account for a while. Whatever the outcome, the thread must
    // be back under its own account, or later work would run as someone else.
    EXPECT_EQ(kr::machine::callingThreadIdentity().account, "PC01\\Administrator");
  }
}

}  // namespace
