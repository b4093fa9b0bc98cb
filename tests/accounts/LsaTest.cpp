/*
 * Exercises the LSA policy calls against a test machine: opening a policy handle, adding account
 * rights through it, closing it, and translating statuses to Windows error codes. Each fixture
 * test starts with a new user whose SID receives the grants. The result is read back from the
 * account store as well as from the returned status, so a call that reports failure but still
 * writes something is caught.
 */
#include <gtest/gtest.h>

#include "machine/AccountStore.h"
#include "support/TestAccounts.h"
#include "support/TestMachine.h"
#include "win32/Lsa.h"
#include "win32/SidText.h"

namespace {

namespace accounts = kr::machine::accounts;

class LsaTest : public kr::test::MachineTest {
 protected:
  void SetUp() override { svc_ = kr::test::addTestUser({"svc", "pw"}); }

  NTSTATUS open(ACCESS_MASK access, LSA_HANDLE& policy, PLSA_UNICODE_STRING system = nullptr) {
    LSA_OBJECT_ATTRIBUTES attributes{};
    return LsaOpenPolicy(system, &attributes, access, &policy);
  }

  NTSTATUS add(LSA_HANDLE policy, std::vector<std::u16string> names) {
    std::vector<LSA_UNICODE_STRING> rights;
    // The LSA strings only point into names, so the loop takes each name by reference; a copy
    // would be gone before the call. Lengths are in bytes without a terminator: the 14 characters
    // of "SeTcbPrivilege" give 28.
    for (auto& name : names)
      rights.push_back({static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2), name.data()});
    auto sid = kr::win32::sidFromText(svc_.sid);
    return LsaAddAccountRights(policy, sid->data(), rights.data(), static_cast<ULONG>(rights.size()));
  }

  std::vector<std::string> rights() { return accounts::rightsOf(testMachine_.machine().db(), svc_.sid); }

  accounts::Account svc_;
};

TEST_F(LsaTest, AddsKnownRightsWhateverTheirCase) {
  LSA_HANDLE policy = nullptr;
  ASSERT_EQ(open(POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES, policy), STATUS_SUCCESS);
  EXPECT_EQ(add(policy, {u"seservicelogonright", u"SeBatchLogonRight"}), STATUS_SUCCESS);
  // The stored spelling is the canonical one, not the caller's, and the order differs from the
  // order of the request.
  EXPECT_EQ(rights(), (std::vector<std::string>{"SeBatchLogonRight", "SeServiceLogonRight"}));
  EXPECT_EQ(LsaClose(policy), STATUS_SUCCESS);
  EXPECT_EQ(LsaClose(policy), STATUS_INVALID_HANDLE);
}

TEST_F(LsaTest, RefusesWhatThePolicyHandleOrTheRequestDoesNotAllow) {
  LSA_HANDLE lookupOnly = nullptr;
  ASSERT_EQ(open(POLICY_LOOKUP_NAMES, lookupOnly), STATUS_SUCCESS);
  EXPECT_EQ(add(lookupOnly, {u"SeServiceLogonRight"}), STATUS_ACCESS_DENIED);
  LSA_HANDLE policy = nullptr;
  ASSERT_EQ(open(POLICY_CREATE_ACCOUNT, policy), STATUS_SUCCESS);
  // One refused name rejects the whole request: the valid right listed before it must not be
  // stored, which the empty list at the end confirms.
  EXPECT_EQ(add(policy, {u"SeServiceLogonRight", u"SeTcbPrivilege"}), STATUS_NO_SUCH_PRIVILEGE);
  EXPECT_EQ(add(policy, {}), STATUS_INVALID_PARAMETER);
  LsaClose(policy);
  EXPECT_EQ(add(policy, {u"SeServiceLogonRight"}), STATUS_INVALID_HANDLE);
  EXPECT_TRUE(rights().empty());
  LsaClose(lookupOnly);
}

TEST_F(LsaTest, OnlyAnAdministratorOpensThePolicyForChangesAndOnlyHere) {
  testMachine_.machine().setFact("process.elevated", "0");
  LSA_HANDLE policy = nullptr;
  EXPECT_EQ(open(POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES, policy), STATUS_ACCESS_DENIED);
  ASSERT_EQ(open(POLICY_LOOKUP_NAMES, policy), STATUS_SUCCESS);
  LsaClose(policy);
  std::u16string other = u"OTHERPC";
  // Both lengths are bytes: seven UTF-16 units make 14.
  LSA_UNICODE_STRING system{14, 14, other.data()};
  EXPECT_EQ(open(POLICY_LOOKUP_NAMES, policy, &system), RPC_NT_SERVER_UNAVAILABLE);
}

TEST(LsaNtStatusToWinErrorTest, MapsTheStatusesTheLsaGivesAndNothingElse) {
  // The last row is a status with no counterpart here, so it must give the "message not found"
  // error.
  const struct {
    NTSTATUS status;
    ULONG error;
  } cases[] = {
      {STATUS_SUCCESS, ERROR_SUCCESS},
      {STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {STATUS_NO_SUCH_PRIVILEGE, ERROR_NO_SUCH_PRIVILEGE},
      {STATUS_INVALID_HANDLE, ERROR_INVALID_HANDLE},
      {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
      {STATUS_INSUFFICIENT_RESOURCES, ERROR_NO_SYSTEM_RESOURCES},
      {RPC_NT_SERVER_UNAVAILABLE, RPC_S_SERVER_UNAVAILABLE},
      {static_cast<NTSTATUS>(0xC0001234), ERROR_MR_MID_NOT_FOUND},
  };
  for (const auto& c : cases) EXPECT_EQ(LsaNtStatusToWinError(c.status), c.error) << std::hex << c.status;
}

}  // namespace
