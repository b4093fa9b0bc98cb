// ValidateSilentInstall: turns the switches of a silent installation's command line into
// the properties that the package and the other actions read, and opens the passwords.
#include "CustomAction.h"
#include "InstallerLog.h"
#include "MsiProperties.h"
#include "SilentPassPhrase.h"
#include "system/ValueCipher.h"
#include "system/WipeOnExit.h"

namespace {

// The product database of a primary server on its own SQL Server Express instance.
constexpr const char16_t* kDefaultServer = u"(Local)\\KRV";
constexpr const char16_t* kDefaultCatalog = u"Rizuziz90";

struct Features {
  bool client = false;
  bool tracking = false;
  bool admin = false;
};

// The credentials of one kind of database authentication: the switches that give them
// and the properties that receive them.
struct CredentialRoute {
  const char16_t* authType;
  const char16_t* accountSwitch;
  const char16_t* passwordSwitch;
  const char16_t* accountProperty;
  const char16_t* passwordProperty;
};

constexpr CredentialRoute kSqlLogin{u"2", u"INSTALL_SQLAUTH_USER", u"INSTALL_SQLAUTH_PASS", u"KR_USER", u"KR_PASSWORD"};
constexpr CredentialRoute kServiceAccount{u"1", u"INSTALL_SERVICE_USER", u"INSTALL_SERVICE_PASS", u"KR_SERVICE_ACCOUNT",
                                          u"KR_SERVICE_PASSWORD"};

const char16_t* Flag(bool on) { return on ? u"1" : u"0"; }

// Writes the server role and, for a primary server, the features and database it implies.
void WriteServerRole(MSIHANDLE install, bool primary, bool express) {
  if (!primary) {
    MsiSetPropertyW(install, u"KR_FEATURE_WEB_PORTAL", u"0");
    MsiSetPropertyW(install, u"KR_SETUP_GLOBAL_TYPE", u"2");
    return;
  }
  MsiSetPropertyW(install, u"INSTALL_TRACKING", u"1");
  MsiSetPropertyW(install, u"INSTALL_ADMIN", u"1");
  MsiSetPropertyW(install, u"KR_FEATURE_WEB_PORTAL", u"1");
  MsiSetPropertyW(install, u"KR_SETUP_GLOBAL_TYPE", u"1");
  MsiSetPropertyW(install, u"KR_DATABASE_USE_EXPRESS", Flag(express));
  if (!express) return;
  MsiSetPropertyW(install, u"INSTALL_DB_INSTANCE", kDefaultServer);
  MsiSetPropertyW(install, u"INSTALL_DB_NAME", kDefaultCatalog);
}

// A password is taken as given unless it opens; one that carries a marker of the cipher
// and does not open is refused, since it can never be the password that was meant.
UINT WriteCredentials(MSIHANDLE install, const CredentialRoute& route, const std::u16string& server,
                      const std::u16string& catalog) {
  const std::u16string account = GetMsiProperty(install, route.accountSwitch);
  std::u16string password = GetMsiProperty(install, route.passwordSwitch);
  const WipeOnExit wipePassword(password.data(), password.size() * sizeof(char16_t));
  if (account.empty() || password.empty()) return kActionFailure;
  MsiSetPropertyW(install, u"KR_REMOTE_DB_AUTH_TYPE", route.authType);
  MsiSetPropertyW(install, route.accountProperty, account.c_str());

  const std::string passPhrase = BuildSilentPassPhrase(account, server, catalog);
  std::u16string plain;
  if (!DecryptStoredValue(password, passPhrase.c_str(), nullptr, plain, ReadValueSalts())) {
    std::u16string unmarked = password;
    const WipeOnExit wipeUnmarked(unmarked.data(), unmarked.size() * sizeof(char16_t));
    if (ParseEncryptionMarker(unmarked) != kUnmarkedValue) {
      LogToInstaller(install, std::u16string(u"ValidateSilentInstall: the encrypted password of ") +
                                  route.passwordSwitch +
                                  u" does not open with this account, database server, catalog and day of "
                                  u"the month; the installation stops.");
      return kActionFailure;
    }
    MsiSetPropertyW(install, route.passwordProperty, password.c_str());
    return kActionSuccess;
  }
  const WipeOnExit wipePlain(plain.data(), plain.size() * sizeof(char16_t));
  MsiSetPropertyW(install, route.passwordProperty, plain.c_str());
  return kActionSuccess;
}

}  // namespace

KR_CUSTOM_ACTION ValidateSilentInstall(MSIHANDLE install) {
  if (IsMsiPropertyTrue(install, u"KR_PRINT_CLIENT_ONLY")) return kActionSuccess;
  const bool primary = IsMsiPropertyTrue(install, u"INSTALL_PRIMARY_SERVER");
  const bool express = primary && IsMsiPropertyTrue(install, u"INSTALL_SQLEXPRESS");
  const bool core = IsMsiPropertyTrue(install, u"KR_IS_CORE_SERVER");
  std::u16string server = kDefaultServer;
  std::u16string catalog = kDefaultCatalog;

  Features features;
  if (core) {
    features.tracking = IsMsiPropertyTrue(install, u"INSTALL_TRACKING");
  } else {
    WriteServerRole(install, primary, express);
    features.client = IsMsiPropertyTrue(install, u"INSTALL_CLIENT");
    features.tracking = IsMsiPropertyTrue(install, u"INSTALL_TRACKING");
    features.admin = IsMsiPropertyTrue(install, u"INSTALL_ADMIN");
  }
  if (!features.client && !features.tracking && !features.admin) return kActionFailure;
  MsiSetPropertyW(install, u"KR_FEATURE_PRINT_CLIENT", Flag(features.client));
  MsiSetPropertyW(install, u"KR_FEATURE_ADMIN_CONSOLE", Flag(features.admin));
  MsiSetPropertyW(install, u"KR_FEATURE_TRACKING", Flag(features.tracking));

  if (!express) {
    if (!features.tracking && !features.admin) return kActionSuccess;
    server = GetMsiProperty(install, u"INSTALL_DB_INSTANCE");
    catalog = GetMsiProperty(install, u"INSTALL_DB_NAME");
    if (server.empty() || catalog.empty()) return kActionFailure;
  }
  MsiSetPropertyW(install, u"KR_DATABASE_SERVER", server.c_str());
  MsiSetPropertyW(install, u"KR_DATABASE_CATALOG", catalog.c_str());
  if (!features.tracking) return kActionSuccess;

  const bool sqlLogin = IsMsiPropertyTrue(install, u"INSTALL_SQLAUTH_ENABLE");
  return WriteCredentials(install, sqlLogin ? kSqlLogin : kServiceAccount, server, catalog);
}
