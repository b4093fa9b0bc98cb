// The batch file's command line built from choices directly, for values that no installer
// property can hold (a zero character) and for each field that may refuse a value.
#include <gtest/gtest.h>

#include "SilentInstallCommandLine.h"
#include "crt/Utf.h"

namespace {

// Good values for every field the tests spoil, so that a refusal can only come from the one that
// was changed. sqlLogin is not set here, which makes account and encryptedPassword those of the
// service account.
SilentInstallChoices ServiceAccountChoices() {
  SilentInstallChoices choices;
  choices.setupPath = u"C:\\Media\\setup.exe";
  choices.tracking = true;
  choices.server = u"DB1";
  choices.catalog = u"Tallyvane";
  choices.account = u"svc";
  choices.encryptedPassword = u"{KRE_DT_1}00";
  return choices;
}

TEST(SilentInstallCommandLineTest, RefusesAValueWithAZeroQuoteOrLineBreakInAnyField) {
  using Field = std::u16string SilentInstallChoices::*;
  struct Case {
    // A pointer to the member lets one loop spoil each field in turn.
    Field field;
    const char16_t* property;
  };
  const Case cases[] = {
      {&SilentInstallChoices::setupPath, u"AI_SETUPEXEPATH"},
      {&SilentInstallChoices::server, u"KR_DATABASE_SERVER"},
      {&SilentInstallChoices::catalog, u"KR_DATABASE_CATALOG"},
      {&SilentInstallChoices::account, u"KR_SERVICE_ACCOUNT"},
      {&SilentInstallChoices::encryptedPassword, u"KR_SERVICE_PASSWORD"},
  };
  for (const auto& c : cases) {
    for (char16_t bad : {u'\0', u'"', u'\r', u'\n'}) {
      SilentInstallChoices choices = ServiceAccountChoices();
      // Added as a single character, because a zero inside a literal would end the text there.
      choices.*c.field += bad;
      // Puts the bad character in the middle: "DB1" becomes DB1, zero, x. A check that stopped at
      // the first zero would see nothing wrong.
      choices.*c.field += u"x";
      const auto line = BuildSilentInstallCommandLine(choices);
      // Must hold before the next line, which builds a string from the pointer.
      ASSERT_NE(line.refusedProperty, nullptr) << kr::toUtf8(c.property) << int(bad);
      EXPECT_EQ(std::u16string(line.refusedProperty), c.property);
      EXPECT_TRUE(line.text.empty());
    }
  }
}

TEST(SilentInstallCommandLineTest, TheSqlLoginFieldsRefuseUnderTheirOwnNames) {
  SilentInstallChoices choices = ServiceAccountChoices();
  // The same two fields now stand for the SQL Server login and are reported under other property
  // names.
  choices.sqlLogin = true;
  choices.account = u"s\"a";
  EXPECT_EQ(std::u16string(BuildSilentInstallCommandLine(choices).refusedProperty), u"KR_USER");
  // Made good again, so that only the password is left to refuse.
  choices.account = u"sa";
  choices.encryptedPassword = u"\n";
  EXPECT_EQ(std::u16string(BuildSilentInstallCommandLine(choices).refusedProperty), u"KR_PASSWORD");
}

}  // namespace
