/*
 * Checks how instances, databases and logins are created, found and refused on a fresh machine.
 * Creating an instance also assigns its port and its registry entry, while databases and logins
 * are looked up by the name of their instance. The tests read results back through the listing and
 * find functions, and go to the registry or the login table where the stored form itself matters.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "machine/RegistryStore.h"
#include "sqlkit/Instances.h"
#include "support/TestMachine.h"

namespace kr::test {
namespace {

using sqlkit::createDatabase;
using sqlkit::createInstance;

// Built on the plain machine rather than on the SQL fixture, so KRV has no database or login added
// by test setup.
class InstancesTest : public MachineTest {};

TEST_F(InstancesTest, TheDefaultProfileHasTheExpressInstanceWithItsSystemDatabases) {
  const auto instances = sqlkit::listInstances();
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0].name, "KRV");
  EXPECT_EQ(instances[0].tcpPort, 1433);
  std::vector<std::string> names;
  for (const auto& database : sqlkit::listDatabases("krv")) {
    names.push_back(database.name);
    EXPECT_EQ(database.created, "2026-01-15 12:00:00.000");
    EXPECT_TRUE(std::filesystem::is_regular_file(database.file)) << database.file;
  }
  // The comparison also fixes the order of the list, not just its contents.
  EXPECT_EQ(names, (std::vector<std::string>{"master", "tempdb", "model", "msdb"}));
  auto& db = testMachine_.machine().db();
  EXPECT_EQ(machine::registry::getString(db, machine::registry::Root::LocalMachine,
                                         "SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL", "KRV"),
            "MSSQL15.KRV");
}

TEST_F(InstancesTest, NewInstancesTakeTheNextPortAndAreListedInTheRegistry) {
  // No port is given, so the instance gets the one after KRV's 1433. The second call names 1500
  // itself.
  createInstance("SECOND");
  createInstance(sqlkit::kDefaultInstance, 1500);
  EXPECT_EQ(sqlkit::findInstance("second")->tcpPort, 1434);
  EXPECT_EQ(sqlkit::findInstance(sqlkit::kDefaultInstance)->tcpPort, 1500);
  auto& db = testMachine_.machine().db();
  EXPECT_EQ(machine::registry::getString(db, machine::registry::Root::LocalMachine,
                                         "SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL", "SECOND"),
            "MSSQL15.SECOND");
  EXPECT_FALSE(sqlkit::findInstance("THIRD"));
}

TEST_F(InstancesTest, NamesThatCouldLeaveTheDataFolderOrExistAlreadyAreRefused) {
  // Besides path characters and bad first letters, the list has KRV in both cases, since names
  // compare without regard to case, and a plain name refused at 17 characters.
  for (const char* name : {"", "../x", "a\\b", "a;b", "1abc", "with space", "KRV", "krv", "SEVENTEEN_LETTERS"})
    EXPECT_THROW(createInstance(name), std::runtime_error) << name;
  for (const char* name : {"", "../x", "..", "a/b", "a\\b", "x.mdf", "master", "MSDB"})
    EXPECT_THROW(createDatabase("KRV", name), std::runtime_error) << name;
  EXPECT_THROW(createDatabase("NOSUCH", "Db"), std::runtime_error);
  createDatabase("KRV", "Tally_2");
  EXPECT_THROW(createDatabase("KRV", "TALLY_2"), std::runtime_error);
  EXPECT_TRUE(sqlkit::findDatabase("KRV", "tally_2"));
}

TEST_F(InstancesTest, LoginsKeepOnlyASaltedHashOfTheirPassword) {
  sqlkit::addLogin("KRV", "a", sqlkit::LoginKind::SqlServer, "Same#Pass");
  sqlkit::addLogin("KRV", "b", sqlkit::LoginKind::SqlServer, "Same#Pass");
  auto& db = testMachine_.machine().db();
  // Sorting by name puts a's row first, so the two steps below read a and then b.
  auto rows = db.prepare("SELECT password FROM sql_logins WHERE name IN ('a', 'b') ORDER BY name");
  ASSERT_TRUE(rows.step());
  const std::string storedA = rows.text(0);
  ASSERT_TRUE(rows.step());
  EXPECT_NE(rows.text(0), storedA);  // the same password hashes differently under another salt
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(storedA.rfind("pbkdf2-sha256$", 0), 0u);
  EXPECT_EQ(storedA.find("Same#Pass"), std::string::npos);
  EXPECT_TRUE(sqlkit::checkSqlLogin("KRV", "A", "Same#Pass"));
  EXPECT_FALSE(sqlkit::checkSqlLogin("KRV", "a", "same#pass"));
  // An instance without that login yields false instead of an exception.
  EXPECT_FALSE(sqlkit::checkSqlLogin("OTHER", "a", "Same#Pass"));
  // Adding a login that exists replaces its password, so the old one stops working.
  sqlkit::addLogin("KRV", "a", sqlkit::LoginKind::SqlServer, "New#Pass");
  EXPECT_FALSE(sqlkit::checkSqlLogin("KRV", "a", "Same#Pass"));
  EXPECT_TRUE(sqlkit::checkSqlLogin("KRV", "a", "New#Pass"));
}

}  // namespace
}  // namespace kr::test
