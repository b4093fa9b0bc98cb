/*
 * Gives each test a product database and the registry values that lead to it, and lets the test
 * look at both without the product's own connections. SetUp creates the database before it writes
 * the values, and TearDown empties the connection pool while the test's machine still stands. The
 * SQL helpers open the database file anew for each call, so they share no connection state with
 * the code under test.
 */
#include "ProductDatabaseFixture.h"

#include <fstream>
#include <sstream>

#include "crt/Utf.h"
#include "machine/Faults.h"
#include "machine/RegistryStore.h"
#include "machine/SqliteDb.h"
#include "sqlkit/Instances.h"
#include "sqlkit/ProductDatabase.h"
#include "support/DatabaseProcessReset.h"
#include "support/OwnProcessPerTest.h"
#include "system/StoredPassword.h"

namespace kr::test {

namespace {

namespace registry = machine::registry;

const OwnProcessPerTest ownProcess{"the product database object keeps its settings and first connect for the process"};

// The file is looked up on each call because it belongs to the machine of the running test. A
// missing database throws, which fails the test at once.
machine::SqliteDb openProductDatabase() {
  const auto info = sqlkit::findDatabase("KRV", "Tallyvane");
  if (!info) throw std::runtime_error("no product database");
  return machine::SqliteDb(info->file, machine::SqliteDb::Mode::OpenExisting);
}

}  // namespace

// 1702 is the schema version that the version query is later expected to report.
void ProductDatabaseTest::SetUp() {
  sqlkit::createProductDatabase("KRV", "Tallyvane", 1702);
  setText("Server", "(local)\\KRV");
  setText("Database", "Tallyvane");
  setNumber("IsTrusted", 1);
}

void ProductDatabaseTest::TearDown() { EmptyPool(); }

void ProductDatabaseTest::setText(const std::string& name, const std::string& text) {
  registry::setString(testMachine_.machine().db(), registry::Root::LocalMachine, kProductKey, name, text);
}

void ProductDatabaseTest::setNumber(const std::string& name, std::uint32_t number) {
  registry::setDword(testMachine_.machine().db(), registry::Root::LocalMachine, kProductKey, name, number);
}

// Without the product key there is nothing to delete, so the call then passes quietly.
void ProductDatabaseTest::removeValue(const std::string& name) {
  auto& db = testMachine_.machine().db();
  if (const auto key = registry::findPath(db, registry::Root::LocalMachine, kProductKey))
    registry::deleteValue(db, *key, name);
}

// The user name goes into protecting the password, so Username and Password must be written as a
// pair. The registry is changed only after the protection has succeeded; a failure leaves the key
// at Windows login.
void ProductDatabaseTest::useSqlLogin(const std::string& user, const std::string& password) {
  sqlkit::addLogin("KRV", user, sqlkit::LoginKind::SqlServer, password);
  std::u16string stored;
  if (!ProtectString(fromUtf8(password), fromUtf8(user).c_str(), stored))
    throw std::runtime_error("the password could not be protected");
  setNumber("IsTrusted", 0);
  setText("Username", user);
  setText("Password", toUtf8(stored));
}

void ProductDatabaseTest::exec(const std::string& sql) { openProductDatabase().exec(sql); }

// Gives the first column of the first row; a query without rows throws. The statement is declared
// after the connection and so is destroyed before it.
std::int64_t ProductDatabaseTest::integer(const std::string& sql) {
  auto db = openProductDatabase();
  auto row = db.prepare(sql);
  if (!row.step()) throw std::runtime_error("no row: " + sql);
  return row.integer(0);
}

std::string ProductDatabaseTest::text(const std::string& sql) {
  auto db = openProductDatabase();
  auto row = db.prepare(sql);
  if (!row.step()) throw std::runtime_error("no row: " + sql);
  // The marker lets a comparison tell NULL from an empty text.
  return row.isNull(0) ? "(NULL)" : row.text(0);
}

std::int32_t ProductDatabaseTest::addService(const std::string& netbiosName, int type, int active,
                                             std::int64_t conditionBits) {
  auto db = openProductDatabase();
  db.prepare("INSERT INTO Services(Type, Version, NetBIOSName, Active, ConditionBits) VALUES(?1, '17.2', ?2, ?3, ?4)")
      .bind(1, std::int64_t{type})
      .bind(2, netbiosName)
      .bind(3, std::int64_t{active})
      .bind(4, conditionBits)
      .run();
  // SQLite keeps the last row id per connection, so it must be read from the connection that did
  // the insert.
  return static_cast<std::int32_t>(db.lastInsertId());
}

std::int64_t ProductDatabaseTest::conditionBits(std::int32_t serviceId) {
  return integer("SELECT ConditionBits FROM Services WHERE ServiceID = " + std::to_string(serviceId));
}

// Several connect points are armed together, so that trying another one after a failure fails too.
// The faults last beyond the first connect; clearAllFaults lifts them.
void ProductDatabaseTest::takeDatabaseDown() {
  for (const char* point : {"sql.connect", "sql.connect.np", "sql.connect.tcp", "sql.connect.lpc"})
    machine::armFault(point, 2);
}

// A log file that does not exist gives an empty text, so logCount then returns 0.
std::string ProductDatabaseTest::logText() const {
  std::ifstream file(testMachine_.root() / "drive_c" / "Windows" / "SysWOW64" / "Logs" / "KRLogging.log",
                     std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The text must not be empty,
// since its length is the step to the next search.
int ProductDatabaseTest::logCount(const std::string& needle) const {
  const std::string log = logText();
  int count = 0;
  for (auto at = log.find(needle); at != std::string::npos; at = log.find(needle, at + needle.size())) ++count;
  return count;
}

}  // namespace kr::test
