// A machine whose Express instance KRV holds the product database "Tallyvane", with the
// product key pointing at it by Windows login, and ways to look at the database and the
// log file from outside the product.
#pragma once

#include <cstdint>
#include <string>

#include "support/TestMachine.h"

namespace kr::test {

inline constexpr const char* kProductKey = "SOFTWARE\\Corvane\\Tallyvane";

class ProductDatabaseTest : public MachineTest {
 protected:
  void SetUp() override;
  // Closes the connections pooled on this test's machine, which goes with the test.
  void TearDown() override;

  // Product key values, as the setup would have stored them.
  void setText(const std::string& name, const std::string& text);
  void setNumber(const std::string& name, std::uint32_t number);
  void removeValue(const std::string& name);
  // Stores a SQL Server login, its password protected as the setup stores it, and adds
  // the login to the instance.
  void useSqlLogin(const std::string& user, const std::string& password);

  // Statements on the product database's file, beside the product's connections.
  void exec(const std::string& sql);
  std::int64_t integer(const std::string& sql);
  std::string text(const std::string& sql);
  // Adds a Services row and returns its ServiceID.
  std::int32_t addService(const std::string& netbiosName, int type, int active, std::int64_t conditionBits);
  std::int64_t conditionBits(std::int32_t serviceId);

  // Every connect to an SQL Server fails as a server that is down.
  void takeDatabaseDown();

  std::string logText() const;
  // How often the text occurs in the log file.
  int logCount(const std::string& text) const;
};

}  // namespace kr::test
