// Stores the database connection chosen during setup under the product key, where the
// product's programs (and the database class of this library) find it.
#include <string>

#include "CustomAction.h"
#include "MsiProperties.h"
#include "crt/WideString.h"
#include "system/SoftwareKey.h"
#include "system/StoredPassword.h"
#include "system/WipeOnExit.h"

namespace {

// The connection as it will be stored; a SQL Server login carries its user name and
// the password in its protected text form.
struct ConnectionSettings {
  WCHAR server[260];
  WCHAR database[260];
  bool sqlLogin = false;
  WCHAR userName[260];
  std::u16string protectedPassword;
};

// Reads the login's user name and protects its password. False when either property
// cannot be read or the protection fails; the plain password is wiped on every path.
bool ReadSqlLogin(MSIHANDLE install, bool underWow64, ConnectionSettings& settings) {
  WCHAR password[260];
  const WipeOnExit wipeBuffer(password, sizeof password);
  if (ReadPropertyInto(install, u"KR_USER", settings.userName) != ERROR_SUCCESS) return false;
  if (ReadPropertyInto(install, u"KR_PASSWORD", password) != ERROR_SUCCESS) return false;
  std::u16string plain(password);
  const WipeOnExit wipeCopy(plain.data(), plain.size() * sizeof(char16_t));
  return ProtectString(plain, settings.userName, underWow64, settings.protectedPassword);
}

// Everything the action stores, read before anything is written: false when the set
// cannot be had whole (a value too long to read, a login that cannot be protected).
bool ReadConnectionSettings(MSIHANDLE install, bool underWow64, ConnectionSettings& settings) {
  if (ReadPropertyInto(install, u"KR_DATABASE_SERVER", settings.server) != ERROR_SUCCESS) return false;
  if (ReadPropertyInto(install, u"KR_DATABASE_CATALOG", settings.database) != ERROR_SUCCESS) return false;
  WCHAR authType[260];
  settings.sqlLogin = ReadPresentProperty(install, u"KR_REMOTE_DB_AUTH_TYPE", authType) && _wtoi(authType) == 2;
  return !settings.sqlLogin || ReadSqlLogin(install, underWow64, settings);
}

void SetStringValue(HKEY key, const char16_t* name, const std::u16string& text) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

void WriteConnectionSettings(HKEY key, const ConnectionSettings& settings) {
  const DWORD trusted = settings.sqlLogin ? 0 : 1;
  RegSetValueExW(key, u"IsTrusted", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&trusted), sizeof trusted);
  SetStringValue(key, u"Server", settings.server);
  SetStringValue(key, u"Database", settings.database);
  if (!settings.sqlLogin) return;
  SetStringValue(key, u"Username", settings.userName);
  SetStringValue(key, u"Password", settings.protectedPassword);
}

}  // namespace

// A Windows login leaves an earlier run's "Username" and "Password" in place; they are
// read only while "IsTrusted" is 0. The connection is stored whole or not at all, so
// that a user name never stands beside a password it cannot open. WOW64 is asked about
// once: the entropy setting and the values are then always in the same view.
KR_CUSTOM_ACTION SetDatabaseConnection(MSIHANDLE install) {
  const bool underWow64 = RunsUnderWow64();
  ConnectionSettings settings;
  if (!ReadConnectionSettings(install, underWow64, settings)) return kActionSuccess;
  HKEY key = nullptr;
  if (!OpenSoftwareKeyAs(kProductSubKey, true, underWow64, key)) return kActionSuccess;
  WriteConnectionSettings(key, settings);
  RegCloseKey(key);
  return kActionSuccess;
}
