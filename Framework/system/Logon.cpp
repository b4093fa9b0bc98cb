#include "system/Logon.h"

#include <atomic>

#include "win32/Logon.h"
#include "win32/Version.h"

namespace {

// Whether the Windows version is known, and whether it is Windows Vista or later; filled
// by the first logon of the process.
std::atomic<bool> versionKnown{false};
std::atomic<bool> vistaOrLater{false};

DWORD LogonTypeForThisWindows() {
  if (!versionKnown.load()) {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    vistaOrLater.store(version.dwMajorVersion >= 6);
    versionKnown.store(true);
  }
  return vistaOrLater.load() ? LOGON32_LOGON_BATCH : LOGON32_LOGON_INTERACTIVE;
}

}  // namespace

bool ValidateLogon(const WCHAR* user, const WCHAR* domain, const WCHAR* password, HANDLE* token) {
  HANDLE logonToken = nullptr;
  const BOOL accepted =
      LogonUserW(user, domain, password, LogonTypeForThisWindows(), LOGON32_PROVIDER_DEFAULT, &logonToken);
  // Windows refuses an unknown logon type only after the password proved right. A missing
  // privilege is reported before the password is looked at, so it proves nothing.
  const bool valid = accepted || GetLastError() == ERROR_LOGON_TYPE_NOT_GRANTED;
  if (logonToken) {
    if (token)
      *token = logonToken;
    else
      CloseHandle(logonToken);
  }
  return valid;
}
