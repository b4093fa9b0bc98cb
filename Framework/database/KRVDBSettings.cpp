// How the product database object finds its database: the settings that the setup
// stored under the product key, read once per process and then taken from the cache.
#include "database/ConnectionSettingsCache.h"
#include "database/KRVDB.h"
#include "database/ProductSettingsKey.h"
#include "system/SqlServerName.h"
#include "system/StoredPassword.h"
#include "system/WipeOnExit.h"

namespace Database {

namespace {

constexpr const char16_t* kUnprotectFailed = u"Could not load Unencrypted SQL Password for connection";

// The protocol to try first: shared memory on this computer, else the stored preference
// (1 unspecified, 4 TCP/IP, anything else named pipes).
ConnectionProtocol ChooseProtocol(bool thisComputer, std::uint32_t preferred) {
  if (thisComputer) return ConnectionProtocolSharedMemory;
  if (preferred == ConnectionProtocolUnspecified) return ConnectionProtocolUnspecified;
  if (preferred == ConnectionProtocolTcpIp) return ConnectionProtocolTcpIp;
  return ConnectionProtocolNamedPipes;
}

bool CacheHoldsWindowsLogin(const ConnectionSettingsCache& cache) {
  return cache.server.load() && cache.database.load() && cache.windowsLogin.load() == 1;
}

bool CacheHoldsSqlLogin(const ConnectionSettingsCache& cache) {
  return cache.user.load() && cache.protectedPassword.load();
}

}  // namespace

bool CKRVDB::LoadConnectionSettings() {
  auto& cache = SettingsCache();
  if (CacheHoldsWindowsLogin(cache) || CacheHoldsSqlLogin(cache)) return LoadCachedSettings();

  const ProductSettingsKey key;
  if (!key.IsOpen()) return false;
  bool result = true;
  const auto require = [&](bool found, const char16_t* message) {
    if (!found) {
      ReportFailure(message);
      result = false;
    }
    return found;
  };

  std::u16string serverName;
  std::u16string database;
  std::uint32_t trusted = 0;
  require(key.ReadText(u"Server", serverName), u"Could not automatically load DB Server to connect to");
  require(key.ReadText(u"Database", database), u"Could not automatically load Database to connect to");
  require(key.ReadNumber(u"IsTrusted", trusted), u"Could not automatically determine authentication type to use");

  std::uint32_t failover = 0;
  std::uint32_t preferred = 0;
  key.ReadNumber(u"EnableMultiSubnetFailover", failover);
  if (key.ReadNumber(u"PreferredProtocol", preferred) && preferred != 0)
    GetLogger()->Debug("Preferred protocol of %d specified in registry for connections.", static_cast<int>(preferred));

  if (result) {
    std::u16string server;
    std::u16string instance;
    std::int32_t thisComputer = 0;
    SplitSqlServerName(serverName, server, instance, thisComputer);
    // The instance is stored also when empty: an earlier, incomplete load may have left
    // another server's instance in the cache.
    StoreCachedText(cache.server, server);
    StoreCachedText(cache.instance, instance);
    cache.preferredProtocol.exchange(ChooseProtocol(thisComputer != 0, preferred));
    StoreCachedText(cache.database, database);
    SetServer(server.c_str(), instance.c_str(), database.c_str(), static_cast<std::int32_t>(failover),
              static_cast<ConnectionProtocol>(cache.preferredProtocol.load()));
  }
  cache.multiSubnetFailover.exchange(failover != 0 ? 1 : 0);

  if (trusted != 0) {
    if (result) {
      cache.windowsLogin.exchange(1);
      SetTrusted();
    }
  } else if (result) {
    cache.windowsLogin.exchange(0);
    std::u16string user;
    if (require(key.ReadText(u"Username", user), u"Could not load SQL User connect with"))
      StoreCachedText(cache.user, user);
    std::u16string stored;
    std::u16string password;
    if (require(key.ReadText(u"Password", stored), u"Could not load SQL Password to connect with") &&
        require(UnprotectString(stored, user.c_str(), password), kUnprotectFailed)) {
      const WipeOnExit wipe(password.data(), password.size() * sizeof(char16_t));
      StoreCachedText(cache.protectedPassword, stored);
      if (result) SetCredentials(user.c_str(), password.c_str());
    }
  }
  return result;
}

// A complete earlier load of this process: its settings, without the registry.
bool CKRVDB::LoadCachedSettings() {
  const auto& cache = SettingsCache();
  SetServer(CachedText(cache.server), CachedText(cache.instance), CachedText(cache.database),
            cache.multiSubnetFailover.load(), static_cast<ConnectionProtocol>(cache.preferredProtocol.load()));
  if (CacheHoldsWindowsLogin(cache)) {
    SetTrusted();
    return true;
  }
  return UseCachedSqlLogin();
}

// The cache keeps the password protected; the plain one is made for this object only.
bool CKRVDB::UseCachedSqlLogin() {
  const auto& cache = SettingsCache();
  std::u16string password;
  if (!UnprotectString(*cache.protectedPassword.load(), CachedText(cache.user), password)) {
    ReportFailure(kUnprotectFailed);
    return false;
  }
  const WipeOnExit wipe(password.data(), password.size() * sizeof(char16_t));
  SetCredentials(CachedText(cache.user), password.c_str());
  return true;
}

}  // namespace Database
