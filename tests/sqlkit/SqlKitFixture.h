// A fresh machine whose instance KRV has the database "KRV" with a small table, and a
// connection helper.
#pragma once

#include <memory>
#include <string>

#include "sqlkit/Instances.h"
#include "sqlkit/SQLAPI.h"
#include "support/TestMachine.h"

namespace kr::test {

class SqlKitTest : public MachineTest {
 protected:
  void SetUp() override {
    sqlkit::createDatabase("KRV", "KRV");
    sqlkit::addLogin("KRV", "kruser", sqlkit::LoginKind::SqlServer, "Secret#1");
  }

  // An open connection as the calling thread (Windows login), or as user and password.
  std::unique_ptr<SAConnection> connect(const SAString& dbString, const SAString& user = {},
                                        const SAString& password = {}) {
    auto connection = std::make_unique<SAConnection>();
    connection->setClient(SA_SQLServer_Client);
    connection->Connect(dbString, user, password, SA_SQLServer_Client);
    return connection;
  }

  // Runs statements that give no rows.
  void run(SAConnection& connection, const SAString& text) {
    SACommand command;
    command.setConnection(&connection);
    command.setCommandText(text);
    command.Execute();
  }
};

}  // namespace kr::test
