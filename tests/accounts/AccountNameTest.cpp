/*
 * Checks how account texts are split into user and domain, how the local prefix is added, and how
 * CServiceAccount fills its fields from such a text. The functions change the strings they are
 * given, so each case starts from a fresh copy and compares what is left in it.
 */
#include <gtest/gtest.h>

#include "crt/Utf.h"
#include "system/AccountName.h"
#include "system/ServiceAccount.h"

namespace {

struct SplitCase {
  std::u16string text;
  bool split;
  std::u16string user;
  std::u16string domain;
};

// An at sign wins even after a backslash: a\b@c\d gives user a\b and domain c\d. Later separators
// stay in the part they fall in.
TEST(SplitAccountNameTest, SplitsAtTheFirstAtSignElseAtTheFirstBackslash) {
  const SplitCase cases[] = {
      {u"corp\\alice", true, u"alice", u"corp"},
      {u"alice@corp", true, u"alice", u"corp"},
      {u"a\\b@c\\d", true, u"a\\b", u"c\\d"},
      {u"alice@corp@x", true, u"alice", u"corp@x"},
      {u"corp\\svc\\x", true, u"svc\\x", u"corp"},
      {u"corp\\", true, u"", u"corp"},
      {u"@corp", true, u"", u"corp"},
      {u".\\svc", true, u"svc", u"."},
      {u"alice", false, u"alice", u"untouched"},
      {u"", false, u"", u"untouched"},
  };
  for (const auto& c : cases) {
    std::u16string account = c.text;
    // Shows that a text without a separator leaves the caller's domain as it was.
    std::u16string domain = u"untouched";
    EXPECT_EQ(SplitAccountName(account, domain), c.split);
    EXPECT_EQ(account, c.user);
    EXPECT_EQ(domain, c.domain);
  }
}

// The prefix is added without looking at the text, so svc@corp becomes .\svc@corp.
TEST(PrependLocalAccountPrefixTest, PutsDotBackslashInFrontAndReturnsTheNewLength) {
  const struct {
    std::u16string text;
    std::u16string prefixed;
  } cases[] = {{u"svc", u".\\svc"}, {u"", u".\\"}, {u"svc@corp", u".\\svc@corp"}};
  for (const auto& c : cases) {
    std::u16string account = c.text;
    EXPECT_EQ(PrependLocalAccountPrefix(account), c.prefixed.size());
    EXPECT_EQ(account, c.prefixed);
  }
}

// The local system is recognised by the user part in its exact case, with or without a domain. A
// domain of one dot becomes empty, while two dots are kept.
TEST(ServiceAccountTest, FillsUserAndDomainFromTheLogonAccountText) {
  const struct {
    std::u16string text;
    std::int32_t localSystem;
    std::u16string user;
    std::u16string domain;
  } cases[] = {
      {u"LocalSystem", 1, u"LocalSystem", u"EARLIER"},
      {u"localsystem", 0, u"localsystem", u"EARLIER"},
      {u".\\svc", 0, u"svc", u""},
      {u"svc@.", 0, u"svc", u""},
      {u"CORP\\svc", 0, u"svc", u"CORP"},
      {u"svc@corp.example.com", 0, u"svc", u"corp.example.com"},
      {u"NT AUTHORITY\\LocalSystem", 1, u"LocalSystem", u"NT AUTHORITY"},
      {u"..\\svc", 0, u"svc", u".."},
  };
  for (const auto& c : cases) {
    CServiceAccount account;
    // A text that names no domain must leave this one in place.
    account.m_domain = u"EARLIER";
    account.SetFromText(c.text);
    EXPECT_EQ(account.m_isLocalSystem, c.localSystem) << kr::toUtf8(c.text);
    EXPECT_EQ(account.m_user, c.user);
    EXPECT_EQ(account.m_domain, c.domain);
  }
}

// The flag outlives a later account on the same object, although the user is replaced, so a fresh
// object is needed to start from 0.
TEST(ServiceAccountTest, NothingClearsTheLocalSystemFlag) {
  CServiceAccount account;
  EXPECT_EQ(account.m_isLocalSystem, 0);
  account.SetFromText(u"LocalSystem");
  account.SetFromText(u"CORP\\svc");
  EXPECT_EQ(account.m_isLocalSystem, 1);
  EXPECT_EQ(account.m_user, u"svc");
}

}  // namespace
