// ValidateSilentInstall through a session: which switch combinations complete an
// installation, the properties each writes (those of a failed one stay), and the
// passwords it opens.
#include <gtest/gtest.h>

#include "ActionRecorder.h"
#include "CustomAction.h"
#include "SilentPassPhrase.h"
#include "crt/Mbcs.h"
#include "crt/Utf.h"
#include "machine/Clock.h"
#include "system/ValueCipher.h"

KR_CUSTOM_ACTION ValidateSilentInstall(MSIHANDLE install);

namespace {

using kr::msi::Properties;
using kr::test::RunAction;

// With INSTALL_SQLEXPRESS this server and the catalog below are used, whatever the switches name.
constexpr const char16_t* kDefaultServer = u"(Local)\\KRV";
constexpr const char16_t* kDefaultCatalog = u"Rizuziz90";
// "Secret#1" in the dated form for the pass phrase "s.d.t", made on the 15th.
constexpr const char16_t* kDatedSecret = u"{KRE_DT_1}647B43645075B83846D047B7D63CD501865FDCF7C07A65495108888AF0A40042";

class ValidateSilentInstallTest : public kr::test::MachineTest {};

// Entries in changes win over those in base, which is a copy, so shared sets such as service can
// be reused. The tests build both the switches and the expected properties with it.
Properties Overlay(Properties base, const Properties& changes) {
  for (const auto& [name, value] : changes) base[name] = value;
  return base;
}

TEST_F(ValidateSilentInstallTest, TurnsSwitchesIntoPropertiesOrStops) {
  // Written as soon as the primary switch is found missing, before the other switches are judged,
  // so failed runs leave these two behind as well.
  const Properties nonPrimary{{u"KR_FEATURE_WEB_PORTAL", u"0"}, {u"KR_SETUP_GLOBAL_TYPE", u"2"}};
  const Properties database{{u"INSTALL_DB_INSTANCE", u"DB1\\SQL"}, {u"INSTALL_DB_NAME", u"Tallyvane"}};
  const Properties service{{u"INSTALL_SERVICE_USER", u"svc"}, {u"INSTALL_SERVICE_PASS", u"pw"}};
  struct Case {
    const char* name;
    Properties switches;
    UINT result;
    // Only what the action adds or changes, not the switches themselves.
    Properties written;
  };
  // A primary server turns on tracking and the console by itself, and Express replaces a given
  // catalog: "Other" becomes the default name. On Server Core the role properties are not written,
  // and the console stays 0 even when INSTALL_ADMIN is 1. The print client needs no database, the
  // console needs server and catalog, and tracking also needs an account with its password. Once
  // SQL authentication is enabled, a complete service account does not make up for a missing SQL
  // password.
  const Case cases[] = {
      {"print client only setup", {{u"KR_PRINT_CLIENT_ONLY", u"1"}, {u"INSTALL_CLIENT", u"1"}}, 0, {}},
      {"no switch", {}, 1603, nonPrimary},
      {"express without primary", {{u"INSTALL_SQLEXPRESS", u"1"}}, 1603, nonPrimary},
      {"primary with express",
       Overlay(Overlay(service, {{u"INSTALL_PRIMARY_SERVER", u"1"}, {u"INSTALL_SQLEXPRESS", u"1"}}),
               {{u"INSTALL_DB_NAME", u"Other"}}),
       0,
       {{u"INSTALL_TRACKING", u"1"},
        {u"INSTALL_ADMIN", u"1"},
        {u"KR_FEATURE_WEB_PORTAL", u"1"},
        {u"KR_SETUP_GLOBAL_TYPE", u"1"},
        {u"KR_DATABASE_USE_EXPRESS", u"1"},
        {u"INSTALL_DB_INSTANCE", kDefaultServer},
        {u"INSTALL_DB_NAME", kDefaultCatalog},
        {u"KR_FEATURE_PRINT_CLIENT", u"0"},
        {u"KR_FEATURE_ADMIN_CONSOLE", u"1"},
        {u"KR_FEATURE_TRACKING", u"1"},
        {u"KR_DATABASE_SERVER", kDefaultServer},
        {u"KR_DATABASE_CATALOG", kDefaultCatalog},
        {u"KR_REMOTE_DB_AUTH_TYPE", u"1"},
        {u"KR_SERVICE_ACCOUNT", u"svc"},
        {u"KR_SERVICE_PASSWORD", u"pw"}}},
      {"primary without a catalog",
       {{u"INSTALL_PRIMARY_SERVER", u"1"}, {u"INSTALL_DB_INSTANCE", u"DB1"}},
       1603,
       {{u"INSTALL_TRACKING", u"1"},
        {u"INSTALL_ADMIN", u"1"},
        {u"KR_FEATURE_WEB_PORTAL", u"1"},
        {u"KR_SETUP_GLOBAL_TYPE", u"1"},
        {u"KR_DATABASE_USE_EXPRESS", u"0"},
        {u"KR_FEATURE_PRINT_CLIENT", u"0"},
        {u"KR_FEATURE_ADMIN_CONSOLE", u"1"},
        {u"KR_FEATURE_TRACKING", u"1"}}},
      {"print client alone",
       {{u"INSTALL_CLIENT", u"1"}},
       0,
       Overlay(
           nonPrimary,
           {{u"KR_FEATURE_PRINT_CLIENT", u"1"}, {u"KR_FEATURE_ADMIN_CONSOLE", u"0"}, {u"KR_FEATURE_TRACKING", u"0"}})},
      {"a flag of 'false' is set",
       {{u"INSTALL_CLIENT", u"false"}},
       0,
       Overlay(
           nonPrimary,
           {{u"KR_FEATURE_PRINT_CLIENT", u"1"}, {u"KR_FEATURE_ADMIN_CONSOLE", u"0"}, {u"KR_FEATURE_TRACKING", u"0"}})},
      {"flags of 'No', '0' and '{}' are not set",
       {{u"INSTALL_CLIENT", u"No"}, {u"INSTALL_ADMIN", u"0"}, {u"INSTALL_TRACKING", u"{}"}},
       1603,
       nonPrimary},
      {"console alone", Overlay(database, {{u"INSTALL_ADMIN", u"1"}}), 0,
       Overlay(nonPrimary, {{u"KR_FEATURE_PRINT_CLIENT", u"0"},
                            {u"KR_FEATURE_ADMIN_CONSOLE", u"1"},
                            {u"KR_FEATURE_TRACKING", u"0"},
                            {u"KR_DATABASE_SERVER", u"DB1\\SQL"},
                            {u"KR_DATABASE_CATALOG", u"Tallyvane"}})},
      {"Server Core ignores the client switch", {{u"KR_IS_CORE_SERVER", u"1"}, {u"INSTALL_CLIENT", u"1"}}, 1603, {}},
      {"Server Core primary with express",
       Overlay(service, {{u"KR_IS_CORE_SERVER", u"1"},
                         {u"INSTALL_PRIMARY_SERVER", u"1"},
                         {u"INSTALL_SQLEXPRESS", u"1"},
                         {u"INSTALL_TRACKING", u"1"},
                         {u"INSTALL_ADMIN", u"1"}}),
       0,
       {{u"KR_FEATURE_PRINT_CLIENT", u"0"},
        {u"KR_FEATURE_ADMIN_CONSOLE", u"0"},
        {u"KR_FEATURE_TRACKING", u"1"},
        {u"KR_DATABASE_SERVER", kDefaultServer},
        {u"KR_DATABASE_CATALOG", kDefaultCatalog},
        {u"KR_REMOTE_DB_AUTH_TYPE", u"1"},
        {u"KR_SERVICE_ACCOUNT", u"svc"},
        {u"KR_SERVICE_PASSWORD", u"pw"}}},
      {"SQL login without its password, though a service account is given",
       Overlay(Overlay(database, service),
               {{u"INSTALL_TRACKING", u"1"}, {u"INSTALL_SQLAUTH_ENABLE", u"1"}, {u"INSTALL_SQLAUTH_USER", u"sa"}}),
       1603,
       Overlay(nonPrimary, {{u"KR_FEATURE_PRINT_CLIENT", u"0"},
                            {u"KR_FEATURE_ADMIN_CONSOLE", u"0"},
                            {u"KR_FEATURE_TRACKING", u"1"},
                            {u"KR_DATABASE_SERVER", u"DB1\\SQL"},
                            {u"KR_DATABASE_CATALOG", u"Tallyvane"}})},
      {"SQL login",
       Overlay(database, {{u"INSTALL_TRACKING", u"1"},
                          {u"INSTALL_SQLAUTH_ENABLE", u"1"},
                          {u"INSTALL_SQLAUTH_USER", u"sa"},
                          {u"INSTALL_SQLAUTH_PASS", kDatedSecret}}),
       0,
       Overlay(nonPrimary, {{u"KR_FEATURE_PRINT_CLIENT", u"0"},
                            {u"KR_FEATURE_ADMIN_CONSOLE", u"0"},
                            {u"KR_FEATURE_TRACKING", u"1"},
                            {u"KR_DATABASE_SERVER", u"DB1\\SQL"},
                            {u"KR_DATABASE_CATALOG", u"Tallyvane"},
                            {u"KR_REMOTE_DB_AUTH_TYPE", u"2"},
                            {u"KR_USER", u"sa"},
                            {u"KR_PASSWORD", u"Secret#1"}})},
  };
  for (const auto& c : cases) {
    // Each call starts from the case's switches alone.
    const auto run = RunAction(ValidateSilentInstall, c.switches);
    EXPECT_EQ(run.result, c.result) << c.name;
    // Compares the whole set, so an extra property fails as surely as a missing one. For "print
    // client alone" it is the one switch plus five written properties, six in all.
    EXPECT_EQ(run.finalProperties, Overlay(c.switches, c.written)) << c.name;
  }
}

TEST_F(ValidateSilentInstallTest, WritesTheServerRoleFirstAndTheFeaturesInTheirOrder) {
  const auto run = RunAction(ValidateSilentInstall, {{u"INSTALL_CLIENT", u"1"}});
  // The final properties compared above cannot show an order, so this test looks at the single
  // writes in sequence.
  const kr::test::Writes expected{{u"KR_FEATURE_WEB_PORTAL", u"0"},
                                  {u"KR_SETUP_GLOBAL_TYPE", u"2"},
                                  {u"KR_FEATURE_PRINT_CLIENT", u"1"},
                                  {u"KR_FEATURE_ADMIN_CONSOLE", u"0"},
                                  {u"KR_FEATURE_TRACKING", u"0"}};
  EXPECT_EQ(run.writes, expected);
}

// The service account's password as given, and what becomes of it.
TEST_F(ValidateSilentInstallTest, APasswordThatDoesNotOpenIsTakenAsGivenUnlessItIsMarked) {
  struct Case {
    const char16_t* given;
    UINT result;
    const char16_t* password;  // null: not written
  };
  // A password is opened only if it carries a known mark followed by something. Plain text, bare
  // hexadecimal digits, the unknown mark "{x}" and the mark "{KRE_DT_1}" with nothing after it are
  // all used as they stand. A known mark whose content does not open ends the run with 1603, so
  // that the encrypted text is never taken for the password itself.
  const Case cases[] = {
      {u"plain-pw", 0, u"plain-pw"},
      {u"0123456789ABCDEF0123456789ABCDEF", 0, u"0123456789ABCDEF0123456789ABCDEF"},
      {u"{x}secret", 0, u"{x}secret"},
      {u"{KRE_DT_1}", 0, u"{KRE_DT_1}"},
      {kDatedSecret, 0, u"Secret#1"},
      {u"{KRE_DT_1}0123456789ABCDEF0123456789ABCDEF", 1603, nullptr},
      {u"{KRE_DT_1}not-hex", 1603, nullptr},
      {u"{KRE_DBE_1}01B1191E2629AAD643C534BA80B13612", 1603, nullptr},
  };
  for (const auto& c : cases) {
    // Everything else a tracking server needs is supplied, so the result depends on the password
    // alone.
    const auto run = RunAction(ValidateSilentInstall, {{u"INSTALL_TRACKING", u"1"},
                                                       {u"INSTALL_DB_INSTANCE", u"DB1\\SQL"},
                                                       {u"INSTALL_DB_NAME", u"Tallyvane"},
                                                       {u"INSTALL_SERVICE_USER", u"svc"},
                                                       {u"INSTALL_SERVICE_PASS", c.given}});
    const std::string given = kr::toUtf8(c.given);
    EXPECT_EQ(run.result, c.result) << given;
    // Account and authentication type are written before the password is opened and stay even when
    // that fails.
    EXPECT_EQ(run.finalProperties.at(u"KR_SERVICE_ACCOUNT"), u"svc") << given;
    EXPECT_EQ(run.finalProperties.at(u"KR_REMOTE_DB_AUTH_TYPE"), u"1") << given;
    if (c.password) {
      EXPECT_EQ(run.finalProperties.at(u"KR_SERVICE_PASSWORD"), c.password) << given;
      EXPECT_TRUE(run.log.empty()) << given;
      continue;
    }
    EXPECT_FALSE(run.finalProperties.contains(u"KR_SERVICE_PASSWORD")) << given;
    // Must hold before the lines below read the first entry.
    ASSERT_EQ(run.log.size(), 1u) << given;
    EXPECT_NE(run.log[0].find("INSTALL_SERVICE_PASS"), std::string::npos) << run.log[0];
    // The mark "{KRE_DT_1}" is 10 characters long. The log may name the property, but must not
    // repeat what follows the mark.
    EXPECT_EQ(run.log[0].find(given.substr(10)), std::string::npos) << run.log[0];
  }
}

TEST_F(ValidateSilentInstallTest, ADatedPasswordOpensOnTheSameDayOfAnotherMonthOnly) {
  const Properties switches{{u"INSTALL_TRACKING", u"1"},        {u"INSTALL_DB_INSTANCE", u"DB1\\SQL"},
                            {u"INSTALL_DB_NAME", u"Tallyvane"}, {u"INSTALL_SQLAUTH_ENABLE", u"1"},
                            {u"INSTALL_SQLAUTH_USER", u"sa"},   {u"INSTALL_SQLAUTH_PASS", kDatedSecret}};
  // One day in milliseconds, the unit of the test clock.
  constexpr std::int64_t day = 24LL * 3600 * 1000;
  // The test clock starts on January 15: 16 days to the end of that month, 28 in February and 15
  // in March make 59. The day of the month is the same as when the text was made, so it still
  // opens.
  kr::machine::useVirtualClock(kr::test::kTestEpochMs + 59 * day);  // 2026-03-15
  EXPECT_EQ(RunAction(ValidateSilentInstall, switches).finalProperties.at(u"KR_PASSWORD"), u"Secret#1");
  // One day later the day of the month is 16 and the same text no longer opens. It is marked, so
  // the run fails instead of taking it as a plain password.
  kr::machine::useVirtualClock(kr::test::kTestEpochMs + 60 * day);  // 2026-03-16
  const auto nextDay = RunAction(ValidateSilentInstall, switches);
  EXPECT_EQ(nextDay.result, 1603u);
  EXPECT_FALSE(nextDay.finalProperties.contains(u"KR_PASSWORD"));
  // The user name is written before the password is opened, so it remains after the failure.
  EXPECT_EQ(nextDay.finalProperties.at(u"KR_USER"), u"sa");
}

TEST(SilentPassPhraseTest, TakesTheLeadingBytesOfEachPieceLowerCased) {
  struct Case {
    const char16_t* account;
    const char16_t* server;
    const char16_t* catalog;
    std::string phrase;
  };
  // Each piece is read as the bytes of its UTF-16 text, low byte first, up to a zero byte. For
  // "sa" the bytes are 73 00, which gives just "s". U+4142 followed by B is 42 41 42 00, which
  // gives "BAB" and then "bab". U+0178 followed by a is 78 01 61 00; its expected literal is
  // written in two parts because \x01a would be read as one escape. The dots are there even when a
  // piece is empty.
  const Case cases[] = {
      {u"sa", u"DB1\\SQL", u"Tallyvane", "s.d.t"},
      {u"Svc", u"db9", u"TALLY", "s.d.t"},
      {u"svc", u"db", u"", "s.d."},
      {u"", u"", u"", ".."},
      {u"\u00C4rger", u"\u00DFerver", u"\u00D7", "\xE4.\xDF.\xD7"},  // capitals of code page 1252 lower-cased
      {u"\u4142B", u"x", u"y", "bab.x.y"},  // both bytes of the first unit, then up to a zero byte
      {u"\u0178ab", u"x", u"y",
       "x\x01"
       "a.x.y"},                        // a zero high byte ends the piece
      {u"\u4100", u"x", u"y", ".x.y"},  // U+4100: its zero low byte gives nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(BuildSilentPassPhrase(c.account, c.server, c.catalog), c.phrase) << kr::toUtf8(c.account);
}

TEST(MultibyteLowerCaseTest, FollowsCodePage1252) {
  // An array and not a pointer to a literal, because _mbslwr changes the text in place.
  unsigned char text[] = "AZaz09\x8A\x8C\x8E\x9F\xC0\xD6\xD7\xD8\xDE\xDF\xFF\x9A";
  _mbslwr(text);
  // The capitals from C0 to DE move up by 20 hex and those at 8A, 8C and 8E by 10 hex, while 9F
  // goes to FF. D7 lies among the capitals but is the multiplication sign and stays, as do DF and
  // the letters that are already small.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), "azaz09\x9A\x9C\x9E\xFF\xE0\xF6\xD7\xF8\xFE\xDF\xFF\x9A");
}

}  // namespace
