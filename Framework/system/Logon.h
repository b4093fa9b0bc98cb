// Asking Windows whether a user name and password are good.
#pragma once

#include "win32/Types.h"

// Logs the user on: as a batch job on Windows Vista and later, interactively before.
// True when Windows accepts the credentials, also when it refuses the logon only because
// the account is not granted that logon type (Windows checks the password first). With
// a token pointer the caller receives the logon's token, when one was made, and closes it.
bool ValidateLogon(const WCHAR* user, const WCHAR* domain, const WCHAR* password, HANDLE* token);
