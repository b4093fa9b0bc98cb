/*
 * Checks granting the service logon right from an account name through to the account store, and
 * the SID lookup beneath it. A grant passes through three steps, finding the SID, opening the
 * policy and adding the right, and a failure names its step on standard error. Grant() returns
 * both the result and that text, while rightsOf() shows what was really stored. The last two tests
 * call GetAccountSid directly to check its buffers and its output pointer.
 */
#include <gtest/gtest.h>

#include "machine/AccountStore.h"
#include "machine/Faults.h"
#include "support/TestAccounts.h"
#include "support/TestMachine.h"
#include "system/ServiceLogonRight.h"
#include "win32/Heap.h"
#include "win32/Lsa.h"
#include "win32/SidText.h"

namespace {

namespace accounts = kr::machine::accounts;
using kr::test::addTestUser;

class ServiceLogonRightTest : public kr::test::MachineTest {
 protected:
  std::vector<std::string> rightsOf(const std::string& sid) {
    return accounts::rightsOf(testMachine_.machine().db(), sid);
  }
};

// What GrantServiceLogonRight wrote to the standard error stream, and its result.
std::pair<bool, std::string> Grant(const char16_t* account) {
  testing::internal::CaptureStderr();
  // The result is held in a variable so that the call has finished writing before the captured
  // text is collected.
  const bool granted = GrantServiceLogonRight(account);
  return {granted, testing::internal::GetCapturedStderr()};
}

TEST_F(ServiceLogonRightTest, GrantsTheRightToAKnownAccountAndSaysNothing) {
  kr::test::setDnsDomain("corp.example.com");
  const auto local = addTestUser({"svc", "pw"});
  const auto domain = addTestUser({"CORP\\svc", "pw"});
  EXPECT_EQ(Grant(u".\\svc"), std::make_pair(true, std::string()));
  EXPECT_EQ(Grant(u"svc@corp.example.com"), std::make_pair(true, std::string()));
  // The same grant again must succeed silently and leave a single entry, as the check of the
  // domain account below shows.
  EXPECT_EQ(Grant(u"svc@corp.example.com"), std::make_pair(true, std::string()));
  EXPECT_EQ(rightsOf(local.sid), std::vector<std::string>{"SeServiceLogonRight"});
  EXPECT_EQ(rightsOf(domain.sid), std::vector<std::string>{"SeServiceLogonRight"});
}

TEST_F(ServiceLogonRightTest, EachFailureWritesItsStepAndTheSystemsMessage) {
  // The first output line names the failed step and the second is the system's message. Two rows
  // expect no second line: one because the user's language has no text, the other because the
  // status maps to an error without one.
  const struct {
    const char* setup;
    const char16_t* account;
    std::string output;
  } cases[] = {
      {"", u".\\nobody", "GetAccountSid error!\nNo mapping between account names and security IDs was done.\r\n"},
      {"not elevated", u".\\svc", "OpenPolicy error!\nAccess is denied.\r\n"},
      {"German user", u".\\nobody", "GetAccountSid error!\n"},
      {"LSA out of resources", u".\\svc",
       "AddUserRightToAccount error!\nInsufficient system resources exist to complete the requested service.\r\n"},
      {"LSA odd status", u".\\svc", "AddUserRightToAccount error!\n"},
      {"unreadable SID", u".\\odd", "GetAccountSid error!\nA device attached to the system is not functioning.\r\n"},
  };
  for (const auto& c : cases) {
    // Each row gets its own machine, so a fact or a broken account set up for one row cannot
    // change the outcome of the next.
    kr::test::TestMachine machine;
    addTestUser({"svc", "pw"});
    // Copied into a std::string so that == compares the characters; on two const char pointers it
    // would compare addresses.
    const std::string setup = c.setup;
    if (setup == "not elevated") machine.machine().setFact("process.elevated", "0");
    if (setup == "German user") machine.machine().setFact("locale.language", "1031");
    if (setup == "LSA out of resources") kr::machine::armFault("LsaAddAccountRights", STATUS_INSUFFICIENT_RESOURCES);
    if (setup == "LSA odd status") kr::machine::armFault("LsaAddAccountRights", 0xC0001234);
    if (setup == "unreadable SID")
      machine.machine().db().exec(
          "INSERT INTO accounts(sid, scope, name, kind, enabled) VALUES('S-1-garbage', 'local', 'odd', 1, 1)");
    EXPECT_EQ(Grant(c.account), std::make_pair(false, c.output)) << setup;
    // A failed grant must leave no right behind. The lookup is dereferenced without a check, so
    // "svc" has to exist in every row, even those that ask for another account.
    EXPECT_TRUE(
        accounts::rightsOf(machine.machine().db(), accounts::resolve(machine.machine().db(), "svc")->sid).empty());
  }
}

TEST_F(ServiceLogonRightTest, GetAccountSidGrowsItsBuffersToTheSizesTheLookupAsksFor) {
  // A domain name longer than the first 16 characters makes the lookup ask for more; the
  // grown SID buffer may lie elsewhere, and the caller must get that one.
  testMachine_.setComputerName("VERYLONGCOMPUTERNAME01");
  const auto svc = addTestUser({"svc", "pw"});
  SID* sid = nullptr;
  ASSERT_TRUE(GetAccountSid(u"svc", sid));
  ASSERT_NE(sid, nullptr);
  EXPECT_EQ(kr::win32::sidToText(sid, 28), svc.sid);
  // The SID comes from the process heap and belongs to the caller, who must free it there.
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, sid));
  EXPECT_EQ(Grant(u".\\svc"), std::make_pair(true, std::string()));
}

TEST_F(ServiceLogonRightTest, GetAccountSidGivesNoSidWhenItFails) {
  testMachine_.setComputerName("VERYLONGCOMPUTERNAME01");
  addTestUser({"svc", "pw"});
  // The three rows fail at different points: the first allocation, the growing of a buffer, and
  // the lookup of an unknown name. The long computer name is what makes the growing step happen.
  const struct {
    const char* fault;
    const char16_t* account;
  } cases[] = {{"HeapAlloc", u"svc"}, {"HeapReAlloc", u"svc"}, {"", u"nobody"}};
  for (const auto& c : cases) {
    // Armed for a single use; an empty name arms nothing.
    if (*c.fault) kr::machine::armFault(c.fault, 1, 1);
    // Starts as a non-null value, so finding null afterwards proves that GetAccountSid cleared it
    // rather than left it alone.
    SID* sid = reinterpret_cast<SID*>(0x1);
    EXPECT_FALSE(GetAccountSid(c.account, sid)) << c.fault;
    EXPECT_EQ(sid, nullptr);
  }
}

}  // namespace
