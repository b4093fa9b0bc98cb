/*
 * Runs the setup action that looks for an existing product database on the server named in the
 * session, and compares the three properties it leaves behind. Each check opens a session with the
 * inputs, calls the action and gathers the results into an Outcome. A server that cannot be asked
 * counts as one that may hold the database, so detected is "1" then and the other two properties
 * stay as they were.
 */
#include <gtest/gtest.h>

#include <string>

#include "CustomAction.h"
#include "ProductDatabaseFixture.h"
#include "msi/Session.h"

KR_CUSTOM_ACTION CheckForExistingDatabase(MSIHANDLE install);

namespace {

// Preset in the two detail properties, this text tells one the action left alone from one it set
// to empty.
constexpr const char16_t* kBefore = u"(before)";

struct Outcome {
  std::u16string detected;
  std::u16string created;
  std::u16string primary;
  // The defaulted comparison lets a test check all three properties in one expectation.
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << testing::PrintToString(o.detected) << " " << testing::PrintToString(o.created) << " "
      << testing::PrintToString(o.primary);
}

class ExistingDatabaseTest : public kr::test::ProductDatabaseTest {
 protected:
  Outcome check(const char16_t* server, const char16_t* catalog, const char16_t* useExpress = u"0") {
    kr::test::TestSession session({{u"KR_DATABASE_SERVER", server},
                                   {u"KR_DATABASE_CATALOG", catalog},
                                   {u"KR_DATABASE_USE_EXPRESS", useExpress},
                                   {u"KR_EXISTING_DATABASE_CREATED", kBefore},
                                   {u"KR_EXISTING_PRIMARY_SERVER", kBefore}});
    // The action reports success even if the server cannot be reached; its findings travel in the
    // properties alone.
    EXPECT_EQ(CheckForExistingDatabase(session), kActionSuccess);
    return {session.get(u"KR_EXISTING_DATABASE_DETECTED"), session.get(u"KR_EXISTING_DATABASE_CREATED"),
            session.get(u"KR_EXISTING_PRIMARY_SERVER")};
  }
};

// The creation date of Tallyvane, made on the test clock, in the default short date form.
constexpr const char16_t* kCreated = u"1/15/2026 ";

TEST_F(ExistingDatabaseTest, ReportsWhatTheServerHolds) {
  // An active row of type 3 names the primary server, here another computer than PC01.
  addService("SRV1", 3, 1, 0);
  const Outcome found{u"1", kCreated, u"SRV1"};
  // A definite no clears the creation date but does not touch the primary server.
  const Outcome absent{u"0", u"", kBefore};
  // The connect failed or could not be tried, so "1" stands for possible, with no details.
  const Outcome unknown{u"1", kBefore, kBefore};
  const struct {
    const char16_t* server;
    const char16_t* catalog;
    const char16_t* useExpress;
    Outcome outcome;
  } cases[] = {
      {u"(local)\\KRV", u"Tallyvane", u"0", found},
      {u"(LOCAL)\\krv", u"TALLYVANE", u"1", found},
      {u"PC01\\KRV", u"Tallyvane", u"1", found},
      {u"(local)\\KRV", u"Missing", u"0", absent},
      // The catalog is bound as a parameter, never part of the statement's text.
      {u"(local)\\KRV", u"x' OR '1'='1", u"0", absent},
      {u"(local)\\KRV", u"Tally'vane", u"0", absent},
      {u"", u"Tallyvane", u"1", {u"1", kBefore, kBefore}},
      {u"(local)\\KRV", u"", u"1", {u"1", kBefore, kBefore}},
      // The Express instance that setup installs on this computer is not there.
      {u"(local)\\OTHER", u"Tallyvane", u"1", absent},
      {u"(local)", u"Tallyvane", u"1", absent},
      // Without the Express flag exactly "1" the registry is not asked; the connect fails.
      {u"(local)\\OTHER", u"Tallyvane", u"yes", unknown},
      {u"(local)\\OTHER", u"Tallyvane", u"1 ", unknown},
      // Another computer is asked directly.
      {u"SRV9\\KRV", u"Tallyvane", u"1", unknown},
  };
  for (const auto& c : cases) {
    // PrintToString quotes the text, which makes the trailing blank in the flag "1 " visible in a
    // failure.
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.server) + u" " + c.catalog + u" " + c.useExpress));
    EXPECT_EQ(check(c.server, c.catalog, c.useExpress), c.outcome);
  }
}

TEST_F(ExistingDatabaseTest, TheRecordedPrimaryServerIsReportedWhenItIsAnotherComputer) {
  // A name is reported for a type 3 row of another computer. The row 'pc01' is this computer in
  // other letter case, and type 2 is not the primary, so both leave the property alone. A NULL
  // name is written as empty text, and without the table the database is still detected with its
  // date.
  const struct {
    const char* rows;
    std::u16string primary;
  } cases[] = {
      {"INSERT INTO Services(Type, NetBIOSName, Active) VALUES(3, 'SRV1', 1)", u"SRV1"},
      {"INSERT INTO Services(Type, NetBIOSName, Active) VALUES(3, 'pc01', 1)", kBefore},
      {"INSERT INTO Services(Type, NetBIOSName, Active) VALUES(2, 'SRV1', 1)", kBefore},
      {"INSERT INTO Services(Type, NetBIOSName, Active) VALUES(3, NULL, 1)", u""},
      {"DROP TABLE Services", kBefore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    // The table is built anew for each case, since a row of the case before would otherwise still
    // answer the query.
    exec(
        "DROP TABLE IF EXISTS Services; CREATE TABLE Services(ServiceID INTEGER PRIMARY KEY, Type INTEGER,"
        " NetBIOSName TEXT, Active INTEGER)");
    exec(c.rows);
    EXPECT_EQ(check(u"(local)\\KRV", u"Tallyvane"), (Outcome{u"1", kCreated, c.primary}));
  }
}

TEST_F(ExistingDatabaseTest, AnUnreachableServerLeavesTheDatabasePossible) {
  takeDatabaseDown();
  // The Express flag is "1" and the instance is in the registry, so the check gets as far as the
  // connect, whose failure must not turn into "0".
  EXPECT_EQ(check(u"(local)\\KRV", u"Tallyvane", u"1"), (Outcome{u"1", kBefore, kBefore}));
}

TEST_F(ExistingDatabaseTest, TheExpressInstanceIsFoundInEitherRegistryView) {
  // The fact switches between a 32-bit process on 64-bit Windows and a native one, which see
  // different views of the registry. Were the instance missed in either, detected would be "0".
  for (const char* wow64 : {"1", "0"}) {
    SCOPED_TRACE(wow64);
    testMachine_.machine().setFact("process.wow64", wow64);
    EXPECT_EQ(check(u"(local)\\KRV", u"Tallyvane", u"1").detected, u"1");
  }
}

}  // namespace
