/*
 * Maps computer names to machine folders, using a table in the current machine's state database.
 * resolve tests the machine's own names first and then the peer table, and openDestination turns
 * the result into an open machine. addPeer validates an entry before storing it, so the table gets
 * no name that was this machine's own at that time.
 */
#include "machine/Network.h"

#include <strings.h>

#include <filesystem>

#include "crt/Utf.h"
#include "machine/MachineModule.h"
#include "machine/RegistryStore.h"
#include "win32/SystemInfo.h"

namespace kr::machine::network {

namespace {

namespace fs = std::filesystem;

void createSchema(SqliteDb& db) {
  // NOCASE on the key makes lookups, conflicts and deletes ignore ASCII case, so "srv1" and "SRV1"
  // are one peer.
  db.exec("CREATE TABLE network_peers(name TEXT PRIMARY KEY COLLATE NOCASE, root TEXT NOT NULL)");
}

const ModuleRegistration registration{{"network", createSchema, nullptr, 0}};

bool sameName(std::string_view a, std::string_view b) {
  // Comparing sizes first keeps strncasecmp inside both views, which need not end in a null
  // character.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A name made only of backslashes becomes empty, and so means this machine.
std::string_view withoutLeadingBackslashes(std::string_view name) {
  while (!name.empty() && name.front() == '\\') name.remove_prefix(1);
  return name;
}

// The names under which this machine answers for itself.
bool namesThisMachine(Machine& machine, std::string_view name) {
  if (name.empty() || name == "." || sameName(name, "localhost")) return true;
  auto& db = machine.db();
  std::lock_guard lock(db.mutex());
  const std::string netbios = registry::getString(db, registry::Root::LocalMachine, kComputerNameKey, "ComputerName");
  const std::string host = registry::getString(db, registry::Root::LocalMachine, kTcpipParametersKey, "Hostname");
  const std::string domain = registry::getString(db, registry::Root::LocalMachine, kTcpipParametersKey, "Domain");
  // With host "pc1" and domain "corp.local", the names "pc1" and "pc1.corp.local" both match. An
  // unset host or domain takes no part.
  return (!netbios.empty() && sameName(name, netbios)) || (!host.empty() && sameName(name, host)) ||
         (!host.empty() && !domain.empty() && sameName(name, host + "." + domain));
}

// A NetBIOS computer name: 1 to 15 characters, none of those Windows refuses in one.
bool isComputerName(const std::string& name) {
  if (name.empty() || name.size() > 15 || name == "." || name == "..") return false;
  // The cast keeps UTF-8 bytes from 0x80 up from counting as negative, and so as control
  // characters.
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>| .").find(c) != std::string_view::npos)
      return false;
  return true;
}

}  // namespace

Destination resolve(std::string_view computerName) {
  const std::string_view name = withoutLeadingBackslashes(computerName);
  auto& machine = Machine::current();
  if (namesThisMachine(machine, name)) return {Reach::ThisMachine, machine.root()};
  auto& db = machine.db();
  std::lock_guard lock(db.mutex());
  auto row = db.prepare("SELECT root FROM network_peers WHERE name = ?1").bind(1, name);
  // The default Destination is Unknown with an empty root.
  if (!row.step()) return {};
  return {Reach::Peer, row.text(0)};
}

Destination resolve(std::u16string_view computerName) { return resolve(toUtf8(computerName)); }

std::shared_ptr<Machine> openDestination(const Destination& destination) {
  if (destination.reach == Reach::Unknown) throw MachineError("no machine of the network answers");
  // The empty deleter leaves ownership with Machine, so this pointer is valid only until
  // Machine::use or Machine::release closes the current machine.
  if (destination.reach == Reach::ThisMachine) return std::shared_ptr<Machine>(&Machine::current(), [](Machine*) {});
  return Machine::openPeer(destination.root);
}

void addPeer(const std::string& name, const std::string& root) {
  if (!isComputerName(name))
    throw MachineError("'" + name +
                       "' is not a computer name (1 to 15 characters, without \\ / : * ? \" < > | . or spaces)");
  auto& machine = Machine::current();
  if (namesThisMachine(machine, name)) throw MachineError("'" + name + "' is this machine's own name");
  std::error_code ec;
  // Stored as an absolute path, so the entry does not depend on the working directory of the
  // process that later opens it.
  const std::string absolute = fs::weakly_canonical(fs::absolute(root), ec).string();
  if (ec) throw MachineError("cannot find the folder " + root + ": " + ec.message());
  // Compares the folders themselves, so a symbolic link to this machine's folder is caught too.
  // For a missing folder it yields false, and openPeer then throws.
  if (fs::equivalent(absolute, machine.root(), ec)) throw MachineError(root + " is this machine's own folder");
  Machine::openPeer(absolute);  // throws when the folder holds no machine
  if (machine.readOnly()) throw StoreError("machine folder " + machine.root() + " is read-only");
  auto& db = machine.db();
  std::lock_guard lock(db.mutex());
  // On a conflict only the root changes: adding "SRV1" over "srv1" keeps the old spelling.
  db.prepare("INSERT INTO network_peers(name, root) VALUES(?1, ?2) ON CONFLICT(name) DO UPDATE SET root = ?2")
      .bind(1, name)
      .bind(2, absolute)
      .run();
}

bool removePeer(const std::string& name) {
  auto& machine = Machine::current();
  if (machine.readOnly()) throw StoreError("machine folder " + machine.root() + " is read-only");
  auto& db = machine.db();
  std::lock_guard lock(db.mutex());
  db.prepare("DELETE FROM network_peers WHERE name = ?1").bind(1, name).run();
  // Read under the same lock as the delete, before another thread that takes this lock can run its
  // own statement.
  return db.changes() > 0;
}

std::vector<Peer> peers() {
  auto& db = Machine::current().db();
  std::lock_guard lock(db.mutex());
  std::vector<Peer> all;
  auto rows = db.prepare("SELECT name, root FROM network_peers ORDER BY name");
  while (rows.step()) all.push_back({rows.text(0), rows.text(1)});
  return all;
}

}  // namespace kr::machine::network
