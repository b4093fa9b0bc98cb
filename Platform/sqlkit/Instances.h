// The SQL Server instances of the emulated machine: each with its data folder of SQLite
// database files, a master database that lists them (sysdatabases), the protocols it
// accepts, and its logins (SQL Server logins with salted password hashes, Windows logins by
// account or group). A server name may instead be routed to a real SQL Server over ODBC.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "sqlkit/ServerAddress.h"
#include "win32/Types.h"

namespace kr::sqlkit {

// The machine whose instances the calls of this thread work on: the current machine, or
// while a scope is open the machine of the network that a connection reaches.
KRAPI machine::Machine& instanceMachine();

class KRAPI InstanceMachineScope {
 public:
  explicit InstanceMachineScope(machine::Machine& machine);
  ~InstanceMachineScope();
  InstanceMachineScope(const InstanceMachineScope&) = delete;
  InstanceMachineScope& operator=(const InstanceMachineScope&) = delete;

 private:
  machine::Machine* previous_;
};

// The name of the default instance (a connection string without "\instance").
inline constexpr const char* kDefaultInstance = "MSSQLSERVER";

struct InstanceInfo {
  std::string name;
  int tcpPort = 0;
  bool mixedAuthentication = true;
  // Per protocol: 0 when accepted, else the native code a refused connect gives.
  int namedPipesError = 0;
  int tcpError = 0;
  int sharedMemoryError = 0;
  std::string dataFolder;  // a Windows path on the machine's drives
  int refusal(Protocol protocol) const;
};

struct DatabaseInfo {
  std::string name;
  std::string created;  // "YYYY-MM-DD HH:MM:SS.mmm", local time of the machine
  std::string file;     // the host path of its SQLite file
};

enum class LoginKind { SqlServer, WindowsAccount, WindowsGroup };

struct OdbcRoute {
  std::string server;  // the name connection strings use
  std::string host;
  int port = 1433;
  std::string driver;  // the ODBC driver's name, "FreeTDS" by default
};

// Creates an instance with master, model, msdb and tempdb; port 0 picks the next free one
// from 1433. Throws std::runtime_error when it exists or the name is not valid.
KRAPI void createInstance(const std::string& name, int tcpPort = 0);
KRAPI std::vector<InstanceInfo> listInstances();
KRAPI std::optional<InstanceInfo> findInstance(const std::string& name);
KRAPI void setProtocolRefusal(const std::string& instance, Protocol protocol, int nativeCode);
KRAPI void setMixedAuthentication(const std::string& instance, bool mixed);

KRAPI void createDatabase(const std::string& instance, const std::string& database);
KRAPI std::vector<DatabaseInfo> listDatabases(const std::string& instance);
KRAPI std::optional<DatabaseInfo> findDatabase(const std::string& instance, const std::string& database);
// The host path of the instance's master database file.
KRAPI std::string masterFile(const std::string& instance);

// Adds or replaces a login; a Windows login is "DOMAIN\account" or a group such as
// "BUILTIN\Administrators" and has no password.
KRAPI void addLogin(const std::string& instance, const std::string& name, LoginKind kind,
                    const std::string& password = {});
KRAPI void dropLogin(const std::string& instance, const std::string& name);
KRAPI bool checkSqlLogin(const std::string& instance, const std::string& name, const std::string& password);
// True when a Windows login of the instance names the account or one of the groups.
KRAPI bool checkWindowsLogin(const std::string& instance, const std::string& account,
                             const std::vector<std::string>& groups);
KRAPI std::vector<std::pair<std::string, LoginKind>> listLogins(const std::string& instance);

KRAPI void setOdbcRoute(const OdbcRoute& route);
KRAPI void removeOdbcRoute(const std::string& server);
KRAPI std::optional<OdbcRoute> findOdbcRoute(const std::string& server);
KRAPI std::vector<OdbcRoute> listOdbcRoutes();

}  // namespace kr::sqlkit
