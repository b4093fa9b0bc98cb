/*
 * Gives the calling thread's account name as UTF-16, and turns exceptions into a last error for
 * callers that expect only a BOOLEAN.
 */
#include "win32/UserName.h"

#include <cstring>
#include <exception>

#include "crt/Utf.h"
#include "machine/ThreadIdentity.h"

extern "C" {

BOOLEAN WINAPI GetUserNameExW(EXTENDED_NAME_FORMAT format, LPWSTR name, PULONG size) {
  if (!size || format != NameSamCompatible) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    const auto account = kr::fromUtf8(kr::machine::callingThreadIdentity().account);
    // The size must exceed the name's length to leave room for the terminating zero: 7 characters
    // need 8.
    if (!name || *size <= account.size()) {
      *size = static_cast<ULONG>(account.size() + 1);
      SetLastError(ERROR_MORE_DATA);
      return FALSE;
    }
    std::memcpy(name, account.c_str(), (account.size() + 1) * sizeof(WCHAR));
    *size = static_cast<ULONG>(account.size());
    return TRUE;
  } catch (const std::exception&) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
}
}
