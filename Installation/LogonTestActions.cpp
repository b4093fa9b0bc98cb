// Actions that test the credentials the product will use, reporting in KR_LOGIN_ERROR:
// "0" passed, "1" a credential missing or the logon refused, "2" the account cannot be
// impersonated or is no administrator here, "3" the database refused the connection.
#include "CustomAction.h"
#include "MsiProperties.h"
#include "system/AccountName.h"
#include "system/Logon.h"
#include "win32/Logon.h"

namespace {

constexpr const char16_t* kLoginErrorProperty = u"KR_LOGIN_ERROR";
constexpr const char16_t* kPassed = u"0";
constexpr const char16_t* kCredentialRefused = u"1";
constexpr const char16_t* kNotAnAdministrator = u"2";

// Logs the service account on and, while it lives, impersonates it when that worked.
// The impersonation is reverted and the token closed when it ends, whatever the outcome.
class ServiceAccountImpersonation {
 public:
  explicit ServiceAccountImpersonation(MSIHANDLE install) {
    WCHAR account[260];
    WCHAR password[260];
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

}  // namespace

KR_CUSTOM_ACTION Validate_Login_DCOM(MSIHANDLE install) {
  const ServiceAccountImpersonation logon(install);
  MsiSetPropertyW(install, kLoginErrorProperty, logon.outcome());
  return kActionSuccess;
}
