// Granting an account the right to log on as a service, through the Local Security Authority.
#pragma once

#include "win32/Security.h"
#include "win32/Types.h"

// Adds "SeServiceLogonRight" to the account (any form LookupAccountNameW accepts); true
// when the right was added. A failure is written to the standard error stream only.
bool GrantServiceLogonRight(const WCHAR* account);

// Looks the account up on this computer; true with sid pointing at its SID, which the
// caller frees with HeapFree on the process heap; false with sid null.
bool GetAccountSid(const WCHAR* account, SID*& sid);
