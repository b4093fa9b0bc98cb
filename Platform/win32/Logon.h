// Logons, logon tokens and impersonation (advapi32), and the administrator test of shell32.
#pragma once

#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/Types.h"

constexpr DWORD LOGON32_LOGON_INTERACTIVE = 2;
constexpr DWORD LOGON32_LOGON_BATCH = 4;
constexpr DWORD LOGON32_LOGON_SERVICE = 5;
constexpr DWORD LOGON32_PROVIDER_DEFAULT = 0;

constexpr DWORD ERROR_PRIVILEGE_NOT_HELD = 1314;
constexpr DWORD ERROR_LOGON_FAILURE = 1326;
constexpr DWORD ERROR_ACCOUNT_DISABLED = 1331;
constexpr DWORD ERROR_LOGON_TYPE_NOT_GRANTED = 1385;

extern "C" {
// Logs a user on with a password. The password is checked before anything else about
// the account, so a disabled account or a missing logon right is only reported for the
// right password. On Windows 2000 the caller needs the privilege to act as part of the
// operating system (held by the system alone) and is refused before any check.
KRAPI BOOL WINAPI LogonUserW(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD logonType, DWORD logonProvider,
                             HANDLE* token);
// Makes the calling thread act as the token's user until RevertToSelf.
KRAPI BOOL WINAPI ImpersonateLoggedOnUser(HANDLE token);
KRAPI BOOL WINAPI RevertToSelf();
// True when the calling thread's identity is an enabled member of Administrators.
KRAPI BOOL WINAPI IsUserAnAdmin();
}
