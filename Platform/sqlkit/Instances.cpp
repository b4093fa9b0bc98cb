/*
 * Keeps the SQL Server instances of a machine in two places: the machine's own database holds
 * instances, logins and ODBC routes, and each instance's master file lists its databases. Calls
 * reach the machine through instanceMachine, which a scope can redirect for the current thread.
 * Database calls first resolve the instance, then open its master through openMaster, which
 * creates the file and the system databases on first use. Changes run inside a transaction, and
 * reads of the machine's database hold its mutex until the rows are copied out.
 */
#include "sqlkit/Instances.h"

#include <filesystem>
#include <stdexcept>

#include "machine/Machine.h"
#include "machine/MachineModule.h"
#include "machine/PasswordHash.h"
#include "machine/RegistryStore.h"
#include "sqlkit/ServerClock.h"

namespace kr::sqlkit {

namespace fs = std::filesystem;
using machine::Machine;
using machine::SqliteDb;

namespace {

constexpr const char* kInstanceNamesKey = "SOFTWARE\\Microsoft\\Microsoft SQL Server\\Instance Names\\SQL";
// The order gives the ids: the first insert into the empty sysdatabases gets dbid 1, so master is
// 1, tempdb 2, model 3 and msdb 4.
constexpr const char* kSystemDatabases[] = {"master", "tempdb", "model", "msdb"};

// COLLATE NOCASE makes keys and lookups ignore ASCII case, so "krv" finds "KRV" and cannot be
// added beside it. insertInstance relies on the defaults here: mixed authentication on and no
// protocol refused.
void createSchema(SqliteDb& db) {
  db.exec(
      "CREATE TABLE sql_instances(name TEXT PRIMARY KEY COLLATE NOCASE, tcp_port INTEGER NOT NULL,"
      " mixed_auth INTEGER NOT NULL DEFAULT 1, np_error INTEGER NOT NULL DEFAULT 0,"
      " tcp_error INTEGER NOT NULL DEFAULT 0, lpc_error INTEGER NOT NULL DEFAULT 0, data_folder TEXT NOT NULL);"
      "CREATE TABLE sql_logins(instance TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE,"
      " kind INTEGER NOT NULL, password TEXT, PRIMARY KEY(instance, name)) WITHOUT ROWID;"
      "CREATE TABLE sql_odbc_routes(server TEXT PRIMARY KEY COLLATE NOCASE, host TEXT NOT NULL,"
      " port INTEGER NOT NULL, driver TEXT NOT NULL);");
}

std::string dataFolderOf(const std::string& instance) {
  return "C:\\Program Files\\Microsoft SQL Server\\MSSQL15." + instance + "\\MSSQL\\DATA";
}

// Writes the three things that belong to an instance: its row, a login for the administrators
// group and its registry value. For "KRV" the value is "MSSQL15.KRV", the same name that
// dataFolderOf puts in the path. No database file is made here; openMaster does that later.
void insertInstance(SqliteDb& db, const std::string& name, int port) {
  db.prepare("INSERT INTO sql_instances(name, tcp_port, data_folder) VALUES(?1, ?2, ?3)")
      .bind(1, name)
      .bind(2, static_cast<std::int64_t>(port))
      .bind(3, dataFolderOf(name))
      .run();
  db.prepare("INSERT INTO sql_logins(instance, name, kind) VALUES(?1, 'BUILTIN\\Administrators', ?2)")
      .bind(1, name)
      .bind(2, static_cast<std::int64_t>(LoginKind::WindowsGroup))
      .run();
  machine::registry::setString(db, machine::registry::Root::LocalMachine, kInstanceNamesKey, name, "MSSQL15." + name);
}

void initDefaults(SqliteDb& db) { insertInstance(db, "KRV", 1433); }

const machine::ModuleRegistration registration{{"sql", createSchema, initDefaults, 0}};

// Names become parts of file names and paths, so separators, dots, quotes and blanks are refused.
// "Sales-2024" passes, "2024Sales" fails on its first character and "my.db" on the dot.
bool validName(const std::string& name) {
  if (name.empty() || name.size() > 128) return false;
  const unsigned char first = static_cast<unsigned char>(name[0]);
  if (!std::isalpha(first) && first != '_') return false;
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' && c != '#' && c != '@' && c != '-')
      return false;
  return true;
}

// Reads columns by position, so the SELECT lists in listInstances and findInstance must keep this
// order.
InstanceInfo readInstance(machine::Statement& row) {
  InstanceInfo info;
  info.name = row.text(0);
  info.tcpPort = static_cast<int>(row.integer(1));
  info.mixedAuthentication = row.integer(2) != 0;
  info.namedPipesError = static_cast<int>(row.integer(3));
  info.tcpError = static_cast<int>(row.integer(4));
  info.sharedMemoryError = static_cast<int>(row.integer(5));
  info.dataFolder = row.text(6);
  return info;
}

// Gives the instance with its name as stored, whatever case the caller typed, or throws when there
// is none.
InstanceInfo requireInstance(const std::string& name) {
  auto info = findInstance(name);
  if (!info) throw std::runtime_error("no SQL Server instance " + name + " on this machine");
  return *info;
}

std::string hostFolder(const InstanceInfo& info) { return instanceMachine().hostPath(info.dataFolder); }

// The host path, built anew on each call from the data folder; "Sales" becomes Sales.mdf in it.
std::string databaseFile(const InstanceInfo& info, const std::string& name) {
  return (fs::path(hostFolder(info)) / (name + ".mdf")).string();
}

void requireWritableMachine() {
  const auto& machine = instanceMachine();
  if (machine.readOnly()) throw std::runtime_error("the machine folder " + machine.root() + " is read-only");
}

// The temporary SqliteDb creates the file and closes it at the end of the statement, before the
// row is added. The row holds the Windows path, not the host path. The caller must have a
// transaction open on master and commit it.
void registerDatabase(SqliteDb& master, const InstanceInfo& info, const std::string& name) {
  SqliteDb(databaseFile(info, name), SqliteDb::Mode::Create);
  master.prepare("INSERT INTO sysdatabases(name, crdate, filename) VALUES(?1, ?2, ?3)")
      .bind(1, name)
      .bind(2, serverLocalNow())
      .bind(3, info.dataFolder + "\\" + name + ".mdf")
      .run();
}

// The master database of an instance, created with the system databases on first use.
std::unique_ptr<SqliteDb> openMaster(const InstanceInfo& info) {
  const std::string file = databaseFile(info, "master");
  const bool readOnly = instanceMachine().readOnly();
  // An existing file is opened even on a read-only machine; only creating one needs a writable
  // machine.
  if (fs::exists(file))
    return std::make_unique<SqliteDb>(file, readOnly ? SqliteDb::Mode::ReadOnly : SqliteDb::Mode::OpenExisting);
  requireWritableMachine();
  std::error_code ec;
  // With the error code argument a failure does not throw by itself, and a folder that already
  // exists is no error.
  fs::create_directories(hostFolder(info), ec);
  if (ec) throw std::runtime_error("cannot create the data folder of instance " + info.name + ": " + ec.message());
  auto master = std::make_unique<SqliteDb>(file, SqliteDb::Mode::Create);
  // The table and its rows become visible together at the commit.
  machine::Transaction tx(*master);
  master->exec(
      "CREATE TABLE IF NOT EXISTS sysdatabases(name TEXT NOT NULL UNIQUE COLLATE NOCASE, dbid INTEGER PRIMARY KEY,"
      " crdate DATETIME NOT NULL, filename TEXT NOT NULL COLLATE NOCASE)");
  // Another process may have created and filled the file since the check above; the IF NOT EXISTS
  // and this test keep the system databases from being added twice.
  if (!master->prepare("SELECT 1 FROM sysdatabases").step())
    for (const char* name : kSystemDatabases) registerDatabase(*master, info, name);
  tx.commit();
  return master;
}

// One pointer per thread, so a scope on one thread does not redirect the others. Null means the
// current machine.
thread_local Machine* scopedMachine = nullptr;

}  // namespace

Machine& instanceMachine() { return scopedMachine ? *scopedMachine : Machine::current(); }

// Scopes nest: each remembers the one before and puts it back. They must therefore end in reverse
// order, on the thread that opened them, and the machine has to outlive its scope.
InstanceMachineScope::InstanceMachineScope(Machine& machine) : previous_(scopedMachine) { scopedMachine = &machine; }

InstanceMachineScope::~InstanceMachineScope() { scopedMachine = previous_; }

// 0 means the protocol is accepted, which is also the answer for Unspecified.
int InstanceInfo::refusal(Protocol protocol) const {
  switch (protocol) {
    case Protocol::NamedPipes:
      return namedPipesError;
    case Protocol::Tcp:
      return tcpError;
    case Protocol::SharedMemory:
      return sharedMemoryError;
    case Protocol::Unspecified:
      break;
  }
  return 0;
}

// An instance name is held to 16 characters, stricter than the 128 that validName allows for
// databases. The name check ignores case, like the column it searches.
void createInstance(const std::string& name, int tcpPort) {
  if (!validName(name) || name.size() > 16) throw std::runtime_error("not a valid SQL Server instance name: " + name);
  if (findInstance(name)) throw std::runtime_error("SQL Server instance " + name + " exists already");
  auto& db = instanceMachine().db();
  machine::Transaction tx(db);
  if (tcpPort == 0) {
    auto row = db.prepare("SELECT MAX(tcp_port) FROM sql_instances");
    // One above the highest port in use: beside the default instance on 1433 a new one gets 1434,
    // and with 1433 and 5000 taken it gets 5001. MAX over an empty table still gives a row,
    // holding NULL, which leads to 1433.
    tcpPort = row.step() && !row.isNull(0) ? static_cast<int>(row.integer(0)) + 1 : 1433;
  }
  insertInstance(db, name, tcpPort);
  tx.commit();
}

std::vector<InstanceInfo> listInstances() {
  auto& db = instanceMachine().db();
  std::lock_guard lock(db.mutex());
  std::vector<InstanceInfo> result;
  auto rows = db.prepare(
      "SELECT name, tcp_port, mixed_auth, np_error, tcp_error, lpc_error, data_folder FROM sql_instances ORDER BY "
      "name");
  while (rows.step()) result.push_back(readInstance(rows));
  return result;
}

std::optional<InstanceInfo> findInstance(const std::string& name) {
  auto& db = instanceMachine().db();
  std::lock_guard lock(db.mutex());
  auto row = db.prepare(
                   "SELECT name, tcp_port, mixed_auth, np_error, tcp_error, lpc_error, data_folder FROM sql_instances "
                   "WHERE name = ?1")
                 .bind(1, name);
  if (!row.step()) return std::nullopt;
  return readInstance(row);
}

void setProtocolRefusal(const std::string& instance, Protocol protocol, int nativeCode) {
  requireInstance(instance);
  // A column name cannot be bound as a parameter, so it is spliced in from these fixed texts.
  // Unspecified would fall through to lpc_error, which is why it is rejected before the update. A
  // nativeCode of 0 lifts a refusal.
  const char* column = protocol == Protocol::NamedPipes ? "np_error"
                       : protocol == Protocol::Tcp      ? "tcp_error"
                                                        : "lpc_error";
  if (protocol == Protocol::Unspecified) throw std::runtime_error("a refusal names one protocol");
  auto& db = instanceMachine().db();
  machine::Transaction tx(db);
  db.prepare(std::string("UPDATE sql_instances SET ") + column + " = ?2 WHERE name = ?1")
      .bind(1, instance)
      .bind(2, static_cast<std::int64_t>(nativeCode))
      .run();
  tx.commit();
}

void setMixedAuthentication(const std::string& instance, bool mixed) {
  requireInstance(instance);
  auto& db = instanceMachine().db();
  machine::Transaction tx(db);
  db.prepare("UPDATE sql_instances SET mixed_auth = ?2 WHERE name = ?1").bind(1, instance).bind(2, mixed).run();
  tx.commit();
}

// openMaster is called for its side effect, the creation of a missing master; its connection
// closes at once and the caller opens the file itself.
std::string masterFile(const std::string& instance) {
  const auto info = requireInstance(instance);
  openMaster(info);
  return databaseFile(info, "master");
}

void createDatabase(const std::string& instance, const std::string& database) {
  const auto info = requireInstance(instance);
  if (!validName(database)) throw std::runtime_error("not a valid database name: " + database);
  requireWritableMachine();
  auto master = openMaster(info);
  // The check for the name and the insert share one transaction. Names ignore case, so "sales"
  // clashes with "Sales"; the throw leaves the transaction uncommitted.
  machine::Transaction tx(*master);
  if (master->prepare("SELECT 1 FROM sysdatabases WHERE name = ?1").bind(1, database).step())
    throw std::runtime_error("database " + database + " exists already on instance " + info.name);
  registerDatabase(*master, info, database);
  tx.commit();
}

std::vector<DatabaseInfo> listDatabases(const std::string& instance) {
  const auto info = requireInstance(instance);
  auto master = openMaster(info);
  std::vector<DatabaseInfo> result;
  // In order of dbid the system databases come first. The host path is worked out from the name;
  // the stored filename is not read.
  auto rows = master->prepare("SELECT name, crdate FROM sysdatabases ORDER BY dbid");
  while (rows.step()) result.push_back({rows.text(0), rows.text(1), databaseFile(info, rows.text(0))});
  return result;
}

std::optional<DatabaseInfo> findDatabase(const std::string& instance, const std::string& database) {
  const auto info = requireInstance(instance);
  auto master = openMaster(info);
  auto row = master->prepare("SELECT name, crdate FROM sysdatabases WHERE name = ?1").bind(1, database);
  if (!row.step()) return std::nullopt;
  // Uses the stored name, not the argument: a search for "sales" must lead to Sales.mdf on a host
  // whose file names mind the case.
  return DatabaseInfo{row.text(0), row.text(1), databaseFile(info, row.text(0))};
}

void addLogin(const std::string& instance, const std::string& name, LoginKind kind, const std::string& password) {
  requireInstance(instance);
  if (name.empty()) throw std::runtime_error("a login needs a name");
  auto& db = instanceMachine().db();
  machine::Transaction tx(db);
  // The key is instance and name without the kind, so adding a name again replaces the old login,
  // its kind and its password.
  auto insert = db.prepare("INSERT OR REPLACE INTO sql_logins(instance, name, kind, password) VALUES(?1, ?2, ?3, ?4)");
  insert.bind(1, instance).bind(2, name).bind(3, static_cast<std::int64_t>(kind));
  // Only a SQL Server login stores a password, as a hash; for Windows logins the argument is
  // ignored and the column is NULL.
  if (kind == LoginKind::SqlServer)
    insert.bind(4, machine::hashPassword(password, machine::kLoginHashIterations));
  else
    insert.bindNull(4);
  insert.run();
  tx.commit();
}

// Dropping a login that does not exist changes nothing and raises no error.
void dropLogin(const std::string& instance, const std::string& name) {
  auto& db = instanceMachine().db();
  machine::Transaction tx(db);
  db.prepare("DELETE FROM sql_logins WHERE instance = ?1 AND name = ?2").bind(1, instance).bind(2, name).run();
  tx.commit();
}

bool checkSqlLogin(const std::string& instance, const std::string& name, const std::string& password) {
  // The stored hash is copied out so that the lock ends with the block; the hash comparison then
  // runs without keeping other users of the database waiting. A Windows login of the same name
  // does not match, because the kind is part of the query.
  std::string stored;
  {
    auto& db = instanceMachine().db();
    std::lock_guard lock(db.mutex());
    auto row = db.prepare("SELECT password FROM sql_logins WHERE instance = ?1 AND name = ?2 AND kind = ?3")
                   .bind(1, instance)
                   .bind(2, name)
                   .bind(3, static_cast<std::int64_t>(LoginKind::SqlServer));
    if (!row.step()) return false;
    stored = row.text(0);
  }
  return machine::passwordMatches(stored, password);
}

bool checkWindowsLogin(const std::string& instance, const std::string& account,
                       const std::vector<std::string>& groups) {
  auto& db = instanceMachine().db();
  std::lock_guard lock(db.mutex());
  // The callers of this lambda rely on the lock taken above, as it takes none itself.
  auto query = [&](const std::string& name, LoginKind kind) {
    return db.prepare("SELECT 1 FROM sql_logins WHERE instance = ?1 AND name = ?2 AND kind = ?3")
        .bind(1, instance)
        .bind(2, name)
        .bind(3, static_cast<std::int64_t>(kind))
        .step();
  };
  // An empty account goes straight to the groups. On a new instance only the administrators group
  // is listed, so an account gets in when its groups include BUILTIN\Administrators.
  if (!account.empty() && query(account, LoginKind::WindowsAccount)) return true;
  for (const auto& group : groups)
    if (query(group, LoginKind::WindowsGroup)) return true;
  return false;
}

// An unknown instance gives an empty list, not an error.
std::vector<std::pair<std::string, LoginKind>> listLogins(const std::string& instance) {
  auto& db = instanceMachine().db();
  std::lock_guard lock(db.mutex());
  std::vector<std::pair<std::string, LoginKind>> result;
  auto rows = db.prepare("SELECT name, kind FROM sql_logins WHERE instance = ?1 ORDER BY name").bind(1, instance);
  while (rows.step()) result.emplace_back(rows.text(0), static_cast<LoginKind>(rows.integer(1)));
  return result;
}

void setOdbcRoute(const OdbcRoute& route) {
  auto& db = instanceMachine().db();
  machine::Transaction tx(db);
  // There is one route per server name, ignoring case; setting it again replaces host, port and
  // driver together. An empty driver is stored as FreeTDS, so readers need no default of their
  // own.
  db.prepare("INSERT OR REPLACE INTO sql_odbc_routes(server, host, port, driver) VALUES(?1, ?2, ?3, ?4)")
      .bind(1, route.server)
      .bind(2, route.host)
      .bind(3, static_cast<std::int64_t>(route.port))
      .bind(4, route.driver.empty() ? std::string("FreeTDS") : route.driver)
      .run();
  tx.commit();
}

void removeOdbcRoute(const std::string& server) {
  auto& db = instanceMachine().db();
  machine::Transaction tx(db);
  db.prepare("DELETE FROM sql_odbc_routes WHERE server = ?1").bind(1, server).run();
  tx.commit();
}

std::optional<OdbcRoute> findOdbcRoute(const std::string& server) {
  auto& db = instanceMachine().db();
  std::lock_guard lock(db.mutex());
  auto row = db.prepare("SELECT server, host, port, driver FROM sql_odbc_routes WHERE server = ?1").bind(1, server);
  if (!row.step()) return std::nullopt;
  return OdbcRoute{row.text(0), row.text(1), static_cast<int>(row.integer(2)), row.text(3)};
}

std::vector<OdbcRoute> listOdbcRoutes() {
  auto& db = instanceMachine().db();
  std::lock_guard lock(db.mutex());
  std::vector<OdbcRoute> result;
  auto rows = db.prepare("SELECT server, host, port, driver FROM sql_odbc_routes ORDER BY server");
  while (rows.step()) result.push_back({rows.text(0), rows.text(1), static_cast<int>(rows.integer(2)), rows.text(3)});
  return result;
}

}  // namespace kr::sqlkit
