/*
 * Checks LookupAccountNameW against a machine with one local user, alice, and one domain user,
 * bob. Most tests go through LookUp, which calls the function with ample buffers and gathers its
 * results in one value; the test of short buffers calls it directly. Expected SIDs come from the
 * accounts as they were added, or are the fixed ones of Windows' built-in accounts.
 */
#include <gtest/gtest.h>

#include "crt/Utf.h"
#include "support/TestAccounts.h"
#include "support/TestMachine.h"
#include "win32/Security.h"
#include "win32/SidText.h"

namespace {

using kr::test::addTestUser;

class AccountLookupTest : public kr::test::MachineTest {
 protected:
  void SetUp() override {
    kr::test::setDnsDomain("corp.example.com");
    aliceSid_ = addTestUser({"alice", "pw-alice"}).sid;
    bobSid_ = addTestUser({"CORP\\bob", "pw-bob"}).sid;
  }
  std::string aliceSid_;
  std::string bobSid_;
};

struct Lookup {
  BOOL found;
  DWORD error;
  std::string sid;
  std::u16string domain;
  SID_NAME_USE use;
};

Lookup LookUp(const char16_t* name, const char16_t* system = nullptr) {
  // 68 bytes hold the largest SID there is: 8 bytes and 15 sub-authorities of 4 bytes each.
  BYTE sid[68];
  WCHAR domain[32];
  DWORD sidSize = sizeof sid;
  DWORD domainSize = 32;
  SID_NAME_USE use = SidTypeUnknown;
  // Values in braces are evaluated from left to right, so GetLastError is read straight after the
  // lookup. In a parenthesised call the order would not be certain.
  Lookup result{LookupAccountNameW(system, name, sid, &sidSize, domain, &domainSize, &use), GetLastError(), "", u"",
                SidTypeUnknown};
  if (result.found) {
    result.sid = kr::win32::sidToText(sid, sidSize).value_or("bad SID");
    // On success the size is the length without the terminating zero, 4 for "PC01"; on a short
    // buffer it counts that zero too.
    result.domain = std::u16string(domain, domainSize);
    result.use = use;
  }
  return result;
}

// Covers bare names, the dot, the computer name, both names of the domain and the user@domain
// form, in mixed case. A bare bob is found although he exists only in the domain.
TEST_F(AccountLookupTest, FindsAccountsByEveryNameFormThisComputerKnows) {
  const struct {
    const char16_t* name;
    std::string sid;
    std::u16string domain;
    SID_NAME_USE use;
  } cases[] = {
      {u"alice", aliceSid_, u"PC01", SidTypeUser},
      {u".\\alice", aliceSid_, u"PC01", SidTypeUser},
      {u"pc01\\ALICE", aliceSid_, u"PC01", SidTypeUser},
      {u"bob", bobSid_, u"CORP", SidTypeUser},
      {u"corp\\bob", bobSid_, u"CORP", SidTypeUser},
      {u"corp.example.com\\bob", bobSid_, u"CORP", SidTypeUser},
      {u"bob@CORP.example.com", bobSid_, u"CORP", SidTypeUser},
      {u"Administrators", "S-1-5-32-544", u"BUILTIN", SidTypeAlias},
      {u"NT AUTHORITY\\SYSTEM", "S-1-5-18", u"NT AUTHORITY", SidTypeWellKnownGroup},
      {u"NETWORK SERVICE", "S-1-5-20", u"NT AUTHORITY", SidTypeWellKnownGroup},
  };
  for (const auto& c : cases) {
    const auto found = LookUp(c.name);
    ASSERT_TRUE(found.found) << kr::toUtf8(c.name) << " error " << found.error;
    EXPECT_EQ(found.sid, c.sid);
    EXPECT_EQ(found.domain, c.domain);
    EXPECT_EQ(found.use, c.use);
  }
  EXPECT_EQ(LookUp(u"alice", u"\\\\PC01").sid, aliceSid_);
}

// An account must exist in the very place its name gives: alice is not in CORP and bob is not on
// this computer. A name with no user part maps to nothing either.
TEST_F(AccountLookupTest, NamesItCannotMapAreReportedAsSuch) {
  for (const char16_t* name :
       {u"nobody", u"CORP\\alice", u".\\bob", u"OTHER\\alice", u"alice@elsewhere.com", u"", u"PC01\\"}) {
    EXPECT_FALSE(LookUp(name).found) << kr::toUtf8(name);
    EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
  }
  // Another computer is reported as unreachable, even though alice exists here.
  EXPECT_FALSE(LookUp(u"alice", u"OTHERPC").found);
  EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
}

TEST_F(AccountLookupTest, AStoredSidThatIsNoSidFailsTheLookup) {
  // The row goes straight into the database to give the account a SID text that cannot be parsed.
  // Its lookup must fail with an error other than "not mapped", and leave other accounts usable.
  testMachine_.machine().db().exec(
      "INSERT INTO accounts(sid, scope, name, kind, enabled) VALUES('S-1-garbage', 'local', 'odd', 1, 1)");
  EXPECT_FALSE(LookUp(u"odd").found);
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  EXPECT_EQ(LookUp(u"alice").sid, aliceSid_);
}

TEST_F(AccountLookupTest, TooSmallBuffersGetBothSizesNeeded) {
  const struct {
    DWORD sidSize;
    DWORD domainSize;
  } cases[] = {{0, 0}, {27, 32}, {68, 4}, {68, 0}};
  // Either buffer being short fails the call, and both sizes come back whichever it was. 27 bytes
  // are one too few for the SID of 8 + 5 * 4 = 28, and 4 characters hold "PC01" but not its zero.
  for (const auto& c : cases) {
    BYTE sid[68];
    WCHAR domain[32];
    DWORD sidSize = c.sidSize;
    DWORD domainSize = c.domainSize;
    SID_NAME_USE use;
    EXPECT_FALSE(LookupAccountNameW(nullptr, u"alice", c.sidSize ? sid : nullptr, &sidSize,
                                    c.domainSize ? domain : nullptr, &domainSize, &use));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(sidSize, 28u);    // S-1-5-21-x-y-z-rid: five sub-authorities
    EXPECT_EQ(domainSize, 5u);  // "PC01" and its terminating zero
  }
}

}  // namespace
