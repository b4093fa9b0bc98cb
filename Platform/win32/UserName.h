// The name of the account that the calling thread runs as (the impersonated one while it
// impersonates).
#pragma once

#include "win32/Errors.h"
#include "win32/Types.h"

enum EXTENDED_NAME_FORMAT {
  NameSamCompatible = 2,
};

using PULONG = ULONG*;

extern "C" {
// NameSamCompatible gives "DOMAIN\user". size holds the buffer's length in characters;
// on success the name's length, else with ERROR_MORE_DATA the length needed with the
// terminating zero.
KRAPI BOOLEAN WINAPI GetUserNameExW(EXTENDED_NAME_FORMAT format, LPWSTR name, PULONG size);
}
