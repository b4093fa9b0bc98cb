// Actions that complete and prepare the service account and tell the package about
// this computer's place in its network.
#include "CustomAction.h"
#include "MsiProperties.h"
#include "crt/WideString.h"
#include "system/AccountName.h"
#include "system/MachineInfo.h"
#include "system/ServiceLogonRight.h"

// Like the other actions here, it returns success on every path, so none of them stops the
// installation.
KR_CUSTOM_ACTION ExpandServiceAccount(MSIHANDLE install) {
  WCHAR account[256];
  if (!ReadPresentProperty(install, u"KR_SERVICE_ACCOUNT", account)) return kActionSuccess;
  std::u16string text(account);
  // A backslash means the name already carries its computer or domain.
  if (text.find(u'\\') != std::u16string::npos) return kActionSuccess;
  PrependLocalAccountPrefix(text);
  MsiSetPropertyW(install, u"KR_SERVICE_ACCOUNT", text.c_str());
  return kActionSuccess;
}

KR_CUSTOM_ACTION RequireServiceLogon(MSIHANDLE install) {
  WCHAR serverText[256];
  if (!ReadPresentProperty(install, u"KR_DATABASE_SERVER", serverText)) return kActionSuccess;
  std::u16string server(serverText);
  // Drops the instance name: "DBHOST\SQL1" becomes "DBHOST". Without a backslash find gives npos
  // and the whole name stays.
  server = server.substr(0, server.find(u'\\'));
  // An empty host part, as in "\SQL1", counts as this computer, as does "(local)".
  if (server.empty() || _wcsicmp(server.c_str(), u"(local)") == 0) return kActionSuccess;
  if (_wcsicmp(server.c_str(), GetComputerNetBIOSName().c_str()) != 0)
    MsiSetPropertyW(install, u"KR_REQUIRE_SERVICE_AUTHENTICATION", u"1");
  return kActionSuccess;
}

KR_CUSTOM_ACTION SetIsDomain(MSIHANDLE install) {
  std::u16string domain;
  if (GetPrimaryDnsDomain(&domain)) {
    MsiSetPropertyW(install, u"KR_IS_DOMAIN", u"1");
    MsiSetPropertyW(install, u"KR_SYSTEM_DOMAIN_NAME", domain.c_str());
  } else {
    // Only the flag is set here; KR_SYSTEM_DOMAIN_NAME keeps whatever value it had.
    MsiSetPropertyW(install, u"KR_IS_DOMAIN", u"0");
  }
  return kActionSuccess;
}

KR_CUSTOM_ACTION GrantLogonAsAService(MSIHANDLE install) {
  std::u16string account = GetMsiProperty(install, u"KR_SERVICE_ACCOUNT");
  if (account.empty()) return kActionSuccess;
  // The property may still hold a bare name, so the prefix is added to this copy too; the property
  // itself is not changed.
  if (account.find(u'\\') == std::u16string::npos) PrependLocalAccountPrefix(account);
  GrantServiceLogonRight(account.c_str());
  return kActionSuccess;
}
