// Actions that test the credentials the product will use, reporting in KR_LOGIN_ERROR:
// "0" passed, "1" a credential missing or the logon refused, "2" the account cannot be
// impersonated or is no administrator here, "3" the database refused the connection.
#include <string_view>

#include "CustomAction.h"
#include "MsiProperties.h"
#include "crt/WideString.h"
#include "database/SQLDB.h"
#include "system/AccountName.h"
#include "system/Logon.h"
#include "system/SqlServerName.h"
#include "system/WipeOnExit.h"
#include "win32/Logon.h"

namespace {

constexpr const char16_t* kLoginErrorProperty = u"KR_LOGIN_ERROR";
constexpr const char16_t* kPassed = u"0";
constexpr const char16_t* kCredentialRefused = u"1";
constexpr const char16_t* kNotAnAdministrator = u"2";
constexpr const char16_t* kDatabaseRefused = u"3";

// Logs the service account on and, while it lives, impersonates it when that worked.
// The impersonation is reverted and the token closed when it ends, whatever the outcome;
// the typed password is wiped as soon as the logon has been tried.
class ServiceAccountImpersonation {
 public:
  explicit ServiceAccountImpersonation(MSIHANDLE install) {
    WCHAR account[260];
    WCHAR password[260];
    const WipeOnExit wipePassword(password, sizeof password);
    if (ReadPropertyInto(install, u"KR_SERVICE_ACCOUNT", account) != ERROR_SUCCESS ||
        ReadPropertyInto(install, u"KR_SERVICE_PASSWORD", password) != ERROR_SUCCESS || !account[0] || !password[0])
      return;
    std::u16string user(account);
    std::u16string domain;
    SplitAccountName(user, domain);
    if (!ValidateLogon(user.c_str(), domain.c_str(), password, &token_)) return;
    outcome_ = kNotAnAdministrator;
    impersonating_ = ImpersonateLoggedOnUser(token_);
    if (impersonating_ && IsUserAnAdmin()) outcome_ = kPassed;
  }
  ~ServiceAccountImpersonation() {
    if (impersonating_) RevertToSelf();
    if (token_) CloseHandle(token_);
  }
  ServiceAccountImpersonation(const ServiceAccountImpersonation&) = delete;
  ServiceAccountImpersonation& operator=(const ServiceAccountImpersonation&) = delete;

  // "0" when the thread now acts as an administrator account, else "1" or "2".
  const char16_t* outcome() const { return outcome_; }
  bool passed() const { return outcome_ == kPassed; }

 private:
  HANDLE token_ = nullptr;
  bool impersonating_ = false;
  const char16_t* outcome_ = kCredentialRefused;
};

// The product database as the package names it: server, instance and catalog. A value
// that does not fit its buffer is used as far as it was read.
struct DatabaseTarget {
  std::u16string server;
  std::u16string instance;
  std::u16string catalog;
};

DatabaseTarget ReadDatabaseTarget(MSIHANDLE install) {
  WCHAR server[260];
  WCHAR catalog[260];
  ReadPropertyInto(install, u"KR_DATABASE_SERVER", server);
  ReadPropertyInto(install, u"KR_DATABASE_CATALOG", catalog);
  DatabaseTarget target;
  std::int32_t isThisComputer = 0;
  SplitSqlServerName(server, target.server, target.instance, isThisComputer);
  target.catalog = catalog;
  return target;
}

bool ChosenSqlServerAuthentication(MSIHANDLE install) {
  WCHAR authType[260];
  return ReadPresentProperty(install, u"KR_REMOTE_DB_AUTH_TYPE", authType) && _wtoi(authType) == 2;
}

// Connects with the SQL Server login the package was given.
const char16_t* TestSqlServerLogin(MSIHANDLE install) {
  WCHAR user[260];
  WCHAR password[260];
  const WipeOnExit wipePassword(password, sizeof password);
  if (ReadPropertyInto(install, u"KR_USER", user) != ERROR_SUCCESS ||
      ReadPropertyInto(install, u"KR_PASSWORD", password) != ERROR_SUCCESS || !user[0] || !password[0])
    return kCredentialRefused;
  const DatabaseTarget target = ReadDatabaseTarget(install);
  Database::CSQLDB database(target.server.c_str(), target.instance.c_str(), target.catalog.c_str(), user, password);
  return database.Connect() ? kPassed : kDatabaseRefused;
}

// Connects with Windows authentication as the calling thread, which impersonates the
// service account, when the database goes to an existing SQL Server.
const char16_t* TestServiceAccountDatabaseLogin(MSIHANDLE install) {
  const DatabaseTarget target = ReadDatabaseTarget(install);
  WCHAR useExpress[260];
  ReadPropertyInto(install, u"KR_DATABASE_USE_EXPRESS", useExpress);
  if (std::u16string_view(useExpress) != u"0") return kPassed;
  Database::CSQLDB database(target.server.c_str(), target.instance.c_str(), target.catalog.c_str(),
                            ConnectionProtocolNamedPipes);
  return database.Connect() ? kPassed : kDatabaseRefused;
}

}  // namespace

KR_CUSTOM_ACTION TestServiceLogon(MSIHANDLE install) {
  const char16_t* outcome = nullptr;
  if (ChosenSqlServerAuthentication(install)) {
    outcome = TestSqlServerLogin(install);
  } else {
    const ServiceAccountImpersonation logon(install);
    outcome = logon.passed() ? TestServiceAccountDatabaseLogin(install) : logon.outcome();
  }
  MsiSetPropertyW(install, kLoginErrorProperty, outcome);
  return kActionSuccess;
}

KR_CUSTOM_ACTION Validate_Login_DCOM(MSIHANDLE install) {
  const ServiceAccountImpersonation logon(install);
  MsiSetPropertyW(install, kLoginErrorProperty, logon.outcome());
  return kActionSuccess;
}
