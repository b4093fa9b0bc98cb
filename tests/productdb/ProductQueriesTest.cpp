/*
 * Runs the queries of CKRVDB against rows that the fixture writes straight into the database file.
 * Results are checked by return value and output arguments, and changes by reading the row back
 * past the object. The last test takes the server away and pins down what each call gives then.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProductDatabaseFixture.h"
#include "database/KRVDB.h"

namespace {

using Database::CKRVDB;

class ProductQueriesTest : public kr::test::ProductDatabaseTest {};

// The flag starts at -1 so that an untouched output shows: the inactive PC01 and the unknown name
// both give 0 and leave it alone. Type 3 reports 1 and type 2 reports 0. The lookup of "second1"
// shows that case does not matter, and the last call that the flag may be null.
TEST_F(ProductQueriesTest, GetServiceIdFindsTheActiveRowOfTheName) {
  addService("PC01", 2, 0, 0);
  const auto primary = addService("PRIMARY1", 3, 1, 0);
  const auto secondary = addService("SECOND1", 2, 1, 0);
  struct Case {
    const char16_t* name;
    std::int32_t serviceId;
    std::int32_t isPrimary;
  };
  const std::vector<Case> cases = {
      {u"PC01", 0, -1}, {u"PRIMARY1", primary, 1}, {u"second1", secondary, 0}, {u"NOBODY", 0, -1}};
  CKRVDB database;
  for (const auto& c : cases) {
    std::int32_t isPrimary = -1;
    EXPECT_EQ(database.GetServiceId(c.name, &isPrimary), c.serviceId);
    EXPECT_EQ(isPrimary, c.isPrimary);
  }
  EXPECT_EQ(database.GetServiceId(u"PRIMARY1", nullptr), primary);
}

// A null name leaves nobody out. OLD is inactive and never counts, so PC01 alone gives 0 with its
// name and 1 without.
TEST_F(ProductQueriesTest, CountActiveServicesLeavesOutTheNamedServer) {
  addService("PC01", 3, 1, 0);
  addService("OLD", 2, 0, 0);
  CKRVDB database;
  EXPECT_EQ(database.CountActiveServices(u"PC01"), 0);
  EXPECT_EQ(database.CountActiveServices(nullptr), 1);
  addService("SECOND1", 2, 1, 0);
  EXPECT_EQ(database.CountActiveServices(u"PC01"), 1);
  EXPECT_EQ(database.CountActiveServices(nullptr), 2);
}

TEST_F(ProductQueriesTest, ConditionBitsAreSetAndClearedInsideTheRow) {
  const auto id = addService("PC01", 3, 1, 0x500);
  const auto other = addService("SECOND1", 2, 1, 0x500);
  struct Case {
    std::int32_t serviceId;
    std::int32_t bits;
    bool remove;
    std::int64_t after;
    std::int64_t setMeanwhile = 0;  // by another program, just before the call
  };
  // The cases build on each other, so their order matters. 0x500 with 8 set is 0x508, and clearing
  // 0x500 leaves 0x8. Setting a bit twice or clearing an absent one changes nothing, and service 0
  // matches no row yet still succeeds.
  const std::vector<Case> cases = {
      {id, 8, false, 0x508}, {id, 0x500, true, 0x8},        {id, 8, false, 0x8},           {id, 0x10, true, 0x8},
      {0, 0xFF, false, 0x8}, {id, 0x10, false, 0x58, 0x40}, {id, 0x8, true, 0x250, 0x200}, {id, 0x250, true, 0x0},
  };
  CKRVDB database;
  for (const auto& c : cases) {
    // The row changes behind the object's back, so the result must come from its present value:
    // 0x8 gains 0x40 here and 0x10 from the call, giving 0x58. Writing back a value read earlier
    // would lose the 0x40.
    if (c.setMeanwhile)
      exec("UPDATE Services SET ConditionBits = ConditionBits | " + std::to_string(c.setMeanwhile) +
           " WHERE ServiceID = " + std::to_string(id));
    EXPECT_TRUE(database.SetServiceConditionBits(c.serviceId, c.bits, c.remove));
    EXPECT_EQ(conditionBits(id), c.after) << c.bits << (c.remove ? " cleared" : " set");
  }
  EXPECT_EQ(conditionBits(other), 0x500);
}

// The row with 1650 is inserted after the one with 1702, so taking the latest row instead of the
// highest version would fail. Without a primary the call still succeeds and overwrites "unset"
// with an empty text.
TEST_F(ProductQueriesTest, GetVersionInfoGivesThePrimaryAndTheHighestSchemaVersion) {
  exec("INSERT INTO _DB_STATS(Version, Signature, SignatureHash) VALUES(1650, 'old', '')");
  CKRVDB database;
  std::u16string primaryVersion = u"unset";
  std::int32_t databaseVersion = -1;
  ASSERT_TRUE(database.GetVersionInfo(primaryVersion, databaseVersion));
  EXPECT_EQ(primaryVersion, u"");
  EXPECT_EQ(databaseVersion, 1702);
  addService("PRIMARY1", 3, 1, 0);
  ASSERT_TRUE(database.GetVersionInfo(primaryVersion, databaseVersion));
  EXPECT_EQ(primaryVersion, u"17.2");
}

// The server goes down before the object exists, so even its first connect fails. Outputs keep
// their starting values. The count of 0 looks the same as having no active service.
TEST_F(ProductQueriesTest, AnUnreachableDatabaseGivesTheFailureValues) {
  addService("PC01", 3, 1, 0x500);
  takeDatabaseDown();
  CKRVDB database;
  std::u16string primaryVersion = u"unset";
  std::int32_t databaseVersion = -1;
  std::int32_t isPrimary = -1;
  EXPECT_FALSE(database.GetVersionInfo(primaryVersion, databaseVersion));
  EXPECT_EQ(primaryVersion, u"unset");
  EXPECT_EQ(databaseVersion, -1);
  EXPECT_EQ(database.CountActiveServices(nullptr), 0);
  EXPECT_FALSE(database.SetServiceConditionBits(1, 8, false));
  EXPECT_EQ(database.GetServiceId(u"PC01", &isPrimary), 0);
  EXPECT_EQ(isPrimary, -1);
}

}  // namespace
