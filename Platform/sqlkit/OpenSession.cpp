/*
 * Decides where a connection string leads and opens the session there. openSession parses the
 * string, then tries this computer, another machine of the network and an ODBC route, in that
 * order, and the first that fits is used. The two machine cases share openEmbedded, which finds
 * the instance, checks the login, looks up the database and only then creates the session. Each
 * step reports failure by throwing SAException, and the code in it depends on the protocol asked
 * for.
 */
#include <strings.h>

#include "crt/Utf.h"
#include "machine/Faults.h"
#include "machine/Journal.h"
#include "machine/Machine.h"
#include "machine/Network.h"
#include "machine/RegistryStore.h"
#include "machine/ThreadIdentity.h"
#include "sqlkit/EmbeddedSession.h"
#include "sqlkit/Instances.h"
#include "sqlkit/KitErrors.h"
#include "sqlkit/OdbcSession.h"
#include "sqlkit/ServerAddress.h"
#include "sqlkit/Session.h"
#include "win32/SystemInfo.h"

namespace kr::sqlkit {

namespace {

const char* faultPoint(Protocol protocol) {
  switch (protocol) {
    case Protocol::NamedPipes:
      return "sql.connect.np";
    case Protocol::Tcp:
      return "sql.connect.tcp";
    case Protocol::SharedMemory:
      return "sql.connect.lpc";
    case Protocol::Unspecified:
      break;
  }
  return "sql.connect";
}

std::string provider(Protocol protocol) { return std::string(protocolName(protocol)) + " Provider"; }

SAException cannotOpen(Protocol protocol, int code) {
  return connectError(code, provider(protocol), "Could not open a connection to SQL Server");
}

// The fixed names are tested before the lock is taken; the computer's own names are read from its
// registry under the database mutex. Host "srv" with domain "lan" also matches "srv.lan", and case
// is ignored throughout.
bool isThisComputer(const std::string& server) {
  for (const char* local : {".", "(local)", "localhost", "127.0.0.1"})
    if (strcasecmp(server.c_str(), local) == 0) return true;
  auto& db = machine::Machine::current().db();
  std::lock_guard lock(db.mutex());
  using machine::registry::Root;
  auto read = [&](const char* key, const char* value) {
    return machine::registry::getString(db, Root::LocalMachine, key, value);
  };
  const std::string netbios = read(machine::kComputerNameKey, "ComputerName");
  const std::string host = read(machine::kTcpipParametersKey, "Hostname");
  const std::string domain = read(machine::kTcpipParametersKey, "Domain");
  const std::string fullName = domain.empty() ? host : host + "." + domain;
  // An unset name reads as empty and is skipped; otherwise it would match an empty server name.
  for (const std::string* name : {&netbios, &host, &fullName})
    if (!name->empty() && strcasecmp(server.c_str(), name->c_str()) == 0) return true;
  return false;
}

// The instance a connection string reaches on this computer, or the client's error.
InstanceInfo reachInstance(const ServerAddress& address) {
  if (address.unknownPipe) throw cannotOpen(Protocol::NamedPipes, 2);
  std::optional<InstanceInfo> instance;
  // A port takes precedence over an instance name, except for named pipes, where it is ignored. If
  // several instances list the same port, the last one is taken.
  if (address.port && address.protocol != Protocol::NamedPipes) {
    for (auto& candidate : listInstances())
      if (candidate.tcpPort == *address.port) instance = candidate;
    if (!instance) throw cannotOpen(Protocol::Tcp, 10061);
  } else {
    instance = findInstance(address.instance.empty() ? kDefaultInstance : address.instance);
  }
  // The error follows what was asked for: code 2 for named pipes or shared memory, 26 for a named
  // instance, and 10061 for the default instance.
  if (!instance) {
    if (address.protocol == Protocol::NamedPipes || address.protocol == Protocol::SharedMemory)
      throw cannotOpen(address.protocol, 2);
    if (!address.instance.empty())
      throw connectError(26, "SQL Network Interfaces", "Error Locating Server/Instance Specified");
    throw cannotOpen(Protocol::Tcp, 10061);
  }
  if (address.protocol == Protocol::Unspecified) {
    // The client tries shared memory, TCP/IP and named pipes in turn.
    for (Protocol protocol : {Protocol::SharedMemory, Protocol::Tcp, Protocol::NamedPipes})
      if (instance->refusal(protocol) == 0) return *instance;
    // Reached only when all three protocols were refused; the error reported is that of named
    // pipes, the last one tried.
    throw cannotOpen(Protocol::NamedPipes, instance->refusal(Protocol::NamedPipes));
  }
  // A refusal of 0 means that the instance accepts the protocol; another value becomes the native
  // code of the error.
  if (const int refusal = instance->refusal(address.protocol)) throw cannotOpen(address.protocol, refusal);
  return *instance;
}

SAException loginFailed(const std::string& user) {
  return SAException(kLoginFailed, fromUtf8("Login failed for user '" + user + "'."));
}

// Returns the account name for the journal. Integrated logins are checked with the account and
// groups of the calling thread, so the result depends on which thread connects.
std::string logIn(const InstanceInfo& instance, const LoginCredentials& login) {
  if (login.integrated()) {
    const auto identity = machine::callingThreadIdentity();
    if (!checkWindowsLogin(instance.name, identity.account, identity.groups)) throw loginFailed(identity.account);
    return identity.account;
  }
  const std::string user = toUtf8(login.user);
  // An instance without mixed authentication refuses SQL logins before the password is looked at,
  // and both cases give the same error.
  if (!instance.mixedAuthentication || !checkSqlLogin(instance.name, user, toUtf8(login.password)))
    throw loginFailed(user);
  return user;
}

std::unique_ptr<Session> openEmbedded(const ServerAddress& address, const LoginCredentials& login) {
  const InstanceInfo instance = reachInstance(address);
  // The login is checked before the database is looked up, so a refused login gets error 18456
  // even if the database does not exist either.
  const std::string who = logIn(instance, login);
  const std::string name = address.database.empty() ? "master" : address.database;
  const auto database = findDatabase(instance.name, name);
  if (!database)
    throw SAException(kCannotOpenDatabase,
                      fromUtf8("Cannot open database \"" + name + "\" requested by the login. The login failed."));
  auto session = std::make_unique<EmbeddedSession>(instance, *database);
  machine::journal("sql", "connected to " + instance.name + "/" + database->name + " as " + who);
  return session;
}

}  // namespace

std::unique_ptr<Session> openSession(const std::u16string& dbString, const LoginCredentials& login) {
  const ServerAddress address = parseServerAddress(dbString);
  // An injected fault comes first, before the server name is looked up, and its value becomes the
  // native code.
  if (const auto code = machine::takeFault(faultPoint(address.protocol)))
    throw cannotOpen(address.protocol, static_cast<int>(*code));
  if (isThisComputer(address.server)) return openEmbedded(address, login);
  if (const auto destination = machine::network::resolve(address.server);
      destination.reach == machine::network::Reach::Peer) {
    // Another machine of the network: its instances, databases and logins answer.
    const auto peer = machine::network::openDestination(destination);
    // Stays in force for the whole of openEmbedded. It is declared after peer and so is destroyed
    // before it, which keeps the machine open as long as the scope refers to it.
    const InstanceMachineScope onPeer(*peer);
    return openEmbedded(address, login);
  }
  if (const auto route = findOdbcRoute(address.server)) return openOdbc(*route, address, login);
  // Nothing answers to the name. An unspecified protocol falls to the default case and reports
  // named pipes with code 53.
  switch (address.protocol) {
    case Protocol::Tcp:
      throw connectError(11001, provider(Protocol::Tcp), "No such host is known");
    case Protocol::SharedMemory:
      throw cannotOpen(Protocol::SharedMemory, 2);
    default:
      throw cannotOpen(Protocol::NamedPipes, 53);
  }
}

}  // namespace kr::sqlkit
