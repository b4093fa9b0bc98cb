/*
 * Checks logging users on, the thread's identity under impersonation, and ValidateLogon, which
 * turns the outcome of a logon into a yes or no on the credentials. The fixture adds accounts that
 * differ in group, state, domain and rights, so that each reason for refusal can be met by itself.
 * Tests change the Windows version, the rights or the facts of the machine to move between
 * outcomes. ValidateLogon settles its logon type at its first call, so these tests need a process
 * each and must set the version before that call.
 */
#include <gtest/gtest.h>

#include <thread>

#include "crt/Utf.h"
#include "machine/AccountStore.h"
#include "machine/RegistryStore.h"
#include "machine/ThreadIdentity.h"
#include "support/OwnProcessPerTest.h"
#include "support/TestAccounts.h"
#include "support/TestMachine.h"
#include "system/Logon.h"
#include "win32/Logon.h"

namespace {

using kr::test::addTestUser;
namespace accounts = kr::machine::accounts;

// ValidateLogon reads the Windows version once and keeps its logon type for the process.
const kr::test::OwnProcessPerTest ownProcess{"ValidateLogon keeps the logon type of its first call",
                                             {"LogonTest", "Cases/ValidateLogonTest"}};

// The fixture rewrites the version here, and the logon code takes the Windows version from it.
constexpr const char* kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// The accounts are an administrator (admin), a plain user (clerk), a disabled administrator
// (gone), a domain administrator (dadmin) and a user who may log on only interactively (desk).
// Changing the group or rights of one alters the expected results of several tests.
class LogonTest : public kr::test::MachineTest {
 protected:
  void SetUp() override {
    kr::test::setDnsDomain("corp.example.com");
    addTestUser({"admin", "Adm1n!", true});
    addTestUser({"clerk", "Cl3rk!"});
    addTestUser({"gone", "G0ne!", true, false});
    addTestUser({"CORP\\dadmin", "D0main!", true});
    // May log on interactively, not as a batch job: which type was asked for shows in the token.
    addTestUser({"desk", "D3sk!"});
    grant("desk", "SeInteractiveLogonRight");
  }

  // The machine made an older Windows, which keeps its version as text only.
  void useWindowsVersion(const char* version) {
    auto& db = testMachine_.machine().db();
    const auto key = kr::machine::registry::findPath(db, kr::machine::registry::Root::LocalMachine, kVersionKey);
    // Both numbers have to go, as the text set below is what an older Windows would have; left in
    // place, they would still describe the newer version.
    kr::machine::registry::deleteValue(db, *key, "CurrentMajorVersionNumber");
    kr::machine::registry::deleteValue(db, *key, "CurrentMinorVersionNumber");
    kr::machine::registry::setString(db, kr::machine::registry::Root::LocalMachine, kVersionKey, "CurrentVersion",
                                     version);
  }

  void grant(const std::string& account, const char* right) {
    auto& db = testMachine_.machine().db();
    // Writes to the machine's store directly, without the API under test. The account must exist
    // already, as the result of resolve is used unchecked.
    accounts::grantRight(db, accounts::resolve(db, account)->sid, right);
  }
};

// The error of a logon, ERROR_SUCCESS when it was made (its token then closed).
DWORD LogonError(const char16_t* user, const char16_t* domain, const char16_t* password,
                 DWORD type = LOGON32_LOGON_BATCH) {
  // Starts as a value that is not null, so that the check below proves a failed logon clears the
  // token.
  HANDLE token = reinterpret_cast<HANDLE>(1);
  if (!LogonUserW(user, domain, password, type, LOGON32_PROVIDER_DEFAULT, &token)) {
    EXPECT_EQ(token, nullptr);
    return GetLastError();
  }
  EXPECT_NE(token, nullptr);
  EXPECT_TRUE(CloseHandle(token));
  return ERROR_SUCCESS;
}

// The disabled account shows the order: with the right password it is reported as disabled, with a
// wrong one as a plain logon failure. In the same way clerk learns of the missing right only after
// giving the right password.
TEST_F(LogonTest, LogonUserChecksThePasswordBeforeTheAccountsStateAndRights) {
  // An empty domain finds both local and domain accounts, so dadmin logs on with it, while a dot
  // limits the search to this computer and fails for him. Unknown users, wrong domains, missing
  // passwords and built-in accounts all give the same logon failure.
  const struct {
    const char16_t* user;
    const char16_t* domain;
    const char16_t* password;
    DWORD type;
    DWORD error;
  } cases[] = {
      {u"admin", u"", u"Adm1n!", LOGON32_LOGON_BATCH, ERROR_SUCCESS},
      {u"ADMIN", u".", u"Adm1n!", LOGON32_LOGON_INTERACTIVE, ERROR_SUCCESS},
      {u"admin", u"pc01", u"Adm1n!", LOGON32_LOGON_BATCH, ERROR_SUCCESS},
      {u"admin", nullptr, u"adm1n!", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"admin", u"", u"", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"admin", u"", nullptr, LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"admin", u"CORP", u"Adm1n!", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"admin", u"ELSEWHERE", u"Adm1n!", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"admin", u"", u"Adm1n!", LOGON32_LOGON_SERVICE, ERROR_LOGON_TYPE_NOT_GRANTED},
      {u"nobody", u"", u"Adm1n!", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"clerk", u"", u"Cl3rk!", LOGON32_LOGON_BATCH, ERROR_LOGON_TYPE_NOT_GRANTED},
      {u"clerk", u"", u"Cl3rk!", LOGON32_LOGON_INTERACTIVE, ERROR_LOGON_TYPE_NOT_GRANTED},
      {u"clerk", u"", u"wrong", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"gone", u"", u"G0ne!", LOGON32_LOGON_BATCH, ERROR_ACCOUNT_DISABLED},
      {u"gone", u"", u"wrong", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"dadmin", u"CORP", u"D0main!", LOGON32_LOGON_BATCH, ERROR_SUCCESS},
      {u"dadmin", u"corp.example.com", u"D0main!", LOGON32_LOGON_BATCH, ERROR_SUCCESS},
      {u"dadmin", u"", u"D0main!", LOGON32_LOGON_BATCH, ERROR_SUCCESS},
      {u"dadmin", u".", u"D0main!", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"Administrator", u"", u"", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"SYSTEM", u"NT AUTHORITY", u"", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"Administrators", u"BUILTIN", u"", LOGON32_LOGON_BATCH, ERROR_LOGON_FAILURE},
      {u"admin", u"", u"Adm1n!", 3, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LogonError(c.user, c.domain, c.password, c.type), c.error) << kr::toUtf8(c.user) << " type " << c.type;
}

// The refusal before the grant shows that the right makes the difference, and the refusal after it
// that a batch right does not cover a service logon.
TEST_F(LogonTest, AGrantedRightLetsTheAccountLogOnThatWay) {
  EXPECT_EQ(LogonError(u"clerk", u"", u"Cl3rk!"), ERROR_LOGON_TYPE_NOT_GRANTED);
  grant("clerk", "SeBatchLogonRight");
  EXPECT_EQ(LogonError(u"clerk", u"", u"Cl3rk!"), ERROR_SUCCESS);
  EXPECT_EQ(LogonError(u"clerk", u"", u"Cl3rk!", LOGON32_LOGON_SERVICE), ERROR_LOGON_TYPE_NOT_GRANTED);
}

// The right and the wrong password give the same error here, which is why a caller learns nothing
// about the password from it.
TEST_F(LogonTest, OnWindows2000OnlyTheSystemMayLogUsersOnAndIsRefusedBeforeAnyCheck) {
  useWindowsVersion("5.0");
  EXPECT_EQ(LogonError(u"admin", u"", u"Adm1n!", LOGON32_LOGON_INTERACTIVE), ERROR_PRIVILEGE_NOT_HELD);
  EXPECT_EQ(LogonError(u"admin", u"", u"wrong", LOGON32_LOGON_INTERACTIVE), ERROR_PRIVILEGE_NOT_HELD);
  // Once the process runs as the system, the password is checked and the two answers differ again.
  // The name is given in lower case and still recognised.
  testMachine_.machine().setFact("process.account", "nt authority\\system");
  EXPECT_EQ(LogonError(u"admin", u"", u"wrong", LOGON32_LOGON_INTERACTIVE), ERROR_LOGON_FAILURE);
  EXPECT_EQ(LogonError(u"admin", u"", u"Adm1n!", LOGON32_LOGON_INTERACTIVE), ERROR_SUCCESS);
}

// One set of credentials on one Windows version. The two results are separate because a password
// can be proven right while the logon itself is refused: valid is then true with no token.
struct ValidateCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* version;  // nullptr: the machine's own Windows Server 2019
  const char16_t* user;
  const char16_t* password;
  bool valid;
  bool token;
};

// GoogleTest finds this function by its name and prints the case with it, instead of the bytes of
// the structure.
void PrintTo(const ValidateCase& c, std::ostream* out) { *out << c.name; }

class ValidateLogonTest : public LogonTest, public ::testing::WithParamInterface<ValidateCase> {};

TEST_P(ValidateLogonTest, GivesWhatWindowsSaysOfTheCredentials) {
  const auto& c = GetParam();
  // Has to come before the first ValidateLogon, which fixes the logon type for the rest of the
  // process.
  if (c.version) useWindowsVersion(c.version);
  HANDLE token = nullptr;
  EXPECT_EQ(ValidateLogon(c.user, u"", c.password, &token), c.valid);
  EXPECT_EQ(token != nullptr, c.token);
  if (token) {
    EXPECT_TRUE(CloseHandle(token));
  }
  // The token is optional: without a place for it the verdict must be the same.
  EXPECT_EQ(ValidateLogon(c.user, u"", c.password, nullptr), c.valid);
}

// The account desk tells the two logon types apart. On 6.0 a batch logon is tried, which desk has
// no right to, so the password is valid but there is no token; on 5.2 the logon is interactive and
// gives one. The prefix Cases is also part of the suite name listed in ownProcess, and the two
// must be changed together.
INSTANTIATE_TEST_SUITE_P(Cases, ValidateLogonTest,
                         ::testing::Values(
                             // Windows Vista and later log on as a batch job, which only administrators may here.
                             ValidateCase{"Administrator", nullptr, u"admin", u"Adm1n!", true, true},
                             ValidateCase{"WrongPassword", nullptr, u"admin", u"wrong", false, false},
                             ValidateCase{"NoBatchRight", nullptr, u"clerk", u"Cl3rk!", true, false},
                             ValidateCase{"NoBatchRightWrongPassword", nullptr, u"clerk", u"wrong", false, false},
                             ValidateCase{"Disabled", nullptr, u"gone", u"G0ne!", false, false},
                             ValidateCase{"Vista", "6.0", u"admin", u"Adm1n!", true, true},
                             ValidateCase{"VistaInteractiveRightOnly", "6.0", u"desk", u"D3sk!", true, false},
                             ValidateCase{"InteractiveRightOnly", nullptr, u"desk", u"D3sk!", true, false},
                             ValidateCase{"Server2003InteractiveRightOnly", "5.2", u"desk", u"D3sk!", true, true},
                             // Earlier versions log on interactively.
                             ValidateCase{"Server2003", "5.2", u"admin", u"Adm1n!", true, true},
                             ValidateCase{"Server2003NoInteractiveRight", "5.2", u"clerk", u"Cl3rk!", true, false},
                             // Windows 2000 refuses the caller for a missing privilege before it looks at the
                             // password, so even the right password is not taken as proven.
                             ValidateCase{"Windows2000", "5.0", u"admin", u"Adm1n!", false, false},
                             ValidateCase{"Windows2000WrongPassword", "5.0", u"admin", u"wrong", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first call fixes the batch type on the newer Windows. Under 5.2 and with the interactive
// right, a type chosen anew would give clerk a token, so the null token shows that batch is still
// used.
TEST_F(LogonTest, ValidateLogonKeepsTheLogonTypeOfItsFirstCall) {
  EXPECT_TRUE(ValidateLogon(u"clerk", u"", u"Cl3rk!", nullptr));
  useWindowsVersion("5.2");
  grant("clerk", "SeInteractiveLogonRight");
  HANDLE token = nullptr;
  EXPECT_TRUE(ValidateLogon(u"clerk", u"", u"Cl3rk!", &token));
  EXPECT_EQ(token, nullptr);
}

// The account the calling thread acts as: the impersonated one, or else that of the process.
std::string CallingAccount() { return kr::machine::callingThreadIdentity().account; }

TEST_F(LogonTest, ImpersonationMakesTheThreadActAsTheTokensUserUntilItReverts) {
  HANDLE admin = nullptr;
  HANDLE clerk = nullptr;
  // Without this right the batch logon of clerk below would be refused and there would be no token
  // to impersonate.
  grant("clerk", "SeBatchLogonRight");
  ASSERT_TRUE(LogonUserW(u"admin", u"", u"Adm1n!", LOGON32_LOGON_BATCH, LOGON32_PROVIDER_DEFAULT, &admin));
  ASSERT_TRUE(LogonUserW(u"clerk", u"", u"Cl3rk!", LOGON32_LOGON_BATCH, LOGON32_PROVIDER_DEFAULT, &clerk));
  // With the process not elevated, a later yes from IsUserAnAdmin can come only from the
  // impersonated token.
  testMachine_.machine().setFact("process.elevated", "0");
  EXPECT_EQ(CallingAccount(), "PC01\\Administrator");
  EXPECT_FALSE(IsUserAnAdmin());

  ASSERT_TRUE(ImpersonateLoggedOnUser(admin));
  EXPECT_EQ(CallingAccount(), "PC01\\admin");
  EXPECT_TRUE(IsUserAnAdmin());
  std::string otherThread;
  // Impersonation belongs to one thread, so a new thread still has the identity of the process.
  // The join makes the result complete before it is read.
  std::thread([&] { otherThread = CallingAccount(); }).join();
  EXPECT_EQ(otherThread, "PC01\\Administrator");

  // A second impersonation replaces the first without a revert in between, and takes the
  // administrator's standing away with it.
  ASSERT_TRUE(ImpersonateLoggedOnUser(clerk));
  EXPECT_EQ(CallingAccount(), "PC01\\clerk");
  EXPECT_FALSE(IsUserAnAdmin());
  // The impersonation stays after the token's handle is closed.
  EXPECT_TRUE(CloseHandle(clerk));
  EXPECT_EQ(CallingAccount(), "PC01\\clerk");

  // One revert is enough after two impersonations: it goes back to the process, not to admin.
  EXPECT_TRUE(RevertToSelf());
  EXPECT_EQ(CallingAccount(), "PC01\\Administrator");
  // With no impersonation left, the answer follows the machine's fact again.
  testMachine_.machine().setFact("process.elevated", "1");
  EXPECT_TRUE(IsUserAnAdmin());
  EXPECT_TRUE(CloseHandle(admin));
}

// The logon names the domain by its DNS name, yet the identity carries the short form,
// CORP\dadmin. The groups come along with it, which is what makes him an administrator while
// impersonated.
TEST_F(LogonTest, ADomainAccountCarriesItsDomainAndGroupsIntoTheThreadsIdentity) {
  HANDLE token = nullptr;
  ASSERT_TRUE(
      LogonUserW(u"dadmin", u"corp.example.com", u"D0main!", LOGON32_LOGON_BATCH, LOGON32_PROVIDER_DEFAULT, &token));
  ASSERT_TRUE(ImpersonateLoggedOnUser(token));
  const auto identity = kr::machine::callingThreadIdentity();
  EXPECT_EQ(identity.account, "CORP\\dadmin");
  EXPECT_EQ(identity.groups, std::vector<std::string>{"BUILTIN\\Administrators"});
  RevertToSelf();
  CloseHandle(token);
}

TEST_F(LogonTest, AHandleThatIsNoOpenTokenIsRefused) {
  HANDLE token = nullptr;
  ASSERT_TRUE(LogonUserW(u"admin", u"", u"Adm1n!", LOGON32_LOGON_BATCH, LOGON32_PROVIDER_DEFAULT, &token));
  // Closing the token gives a handle that was real but is open no longer, to be tried beside a
  // null one and a number that was never handed out.
  ASSERT_TRUE(CloseHandle(token));
  for (HANDLE handle : {static_cast<HANDLE>(nullptr), token, reinterpret_cast<HANDLE>(0x7777)}) {
    EXPECT_FALSE(ImpersonateLoggedOnUser(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  // A token can be closed once; the second attempt fails like any other unknown handle.
  EXPECT_FALSE(CloseHandle(token));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The refused calls must have left the thread with the identity of the process.
  EXPECT_EQ(CallingAccount(), "PC01\\Administrator");
}

}  // namespace
