// Data protection of crypt32 in machine scope: data sealed so that it opens only on this
// machine and only with the same additional entropy.
#pragma once

#include "win32/Errors.h"
#include "win32/Types.h"

struct DATA_BLOB {
  DWORD cbData;
  BYTE* pbData;
};
using PDATA_BLOB = DATA_BLOB*;

struct CRYPTPROTECT_PROMPTSTRUCT;

constexpr DWORD CRYPTPROTECT_LOCAL_MACHINE = 0x4;

constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD NTE_BAD_KEY_STATE = 0x8009000B;

extern "C" {
// Seals dataIn under the machine key with the entropy bound in; dataOut receives a
// LocalAlloc block that the caller frees with LocalFree. Only machine scope
// (CRYPTPROTECT_LOCAL_MACHINE) is offered; descriptions and prompts are not. Both calls
// fail with NTE_BAD_KEY_STATE while the machine key is missing or damaged.
KRAPI BOOL WINAPI CryptProtectData(DATA_BLOB* dataIn, LPCWSTR description, DATA_BLOB* entropy, void* reserved,
                                   CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut);
// Opens a blob of CryptProtectData into a LocalAlloc block: ERROR_INVALID_DATA for a
// damaged or shortened blob or other entropy, NTE_BAD_KEY_STATE for a blob of another
// machine. The description asked for is the empty text (none is ever stored).
KRAPI BOOL WINAPI CryptUnprotectData(DATA_BLOB* dataIn, LPWSTR* description, DATA_BLOB* entropy, void* reserved,
                                     CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut);
}
