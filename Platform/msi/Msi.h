// The Windows Installer calls that custom actions make on their session.
#pragma once

#include "win32/Errors.h"
#include "win32/Types.h"

enum MSIRUNMODE {
  MSIRUNMODE_ADMIN = 0,
  MSIRUNMODE_ADVERTISE = 1,
  MSIRUNMODE_MAINTENANCE = 2,
  MSIRUNMODE_ROLLBACKENABLED = 3,
  MSIRUNMODE_LOGENABLED = 4,
  MSIRUNMODE_OPERATIONS = 5,
  MSIRUNMODE_REBOOTATEND = 6,
  MSIRUNMODE_REBOOTNOW = 7,
  MSIRUNMODE_CABINET = 8,
  MSIRUNMODE_SOURCESHORTNAMES = 9,
  MSIRUNMODE_TARGETSHORTNAMES = 10,
  MSIRUNMODE_WINDOWS9X = 12,
  MSIRUNMODE_ZAWENABLED = 13,
  MSIRUNMODE_SCHEDULED = 16,
  MSIRUNMODE_ROLLBACK = 17,
  MSIRUNMODE_COMMIT = 18,
};

extern "C" {
// An undefined property reads as the empty text. A value that does not fit gives
// ERROR_MORE_DATA, the needed length (without the terminator) and a cut, terminated copy.
KRAPI UINT WINAPI MsiGetPropertyW(MSIHANDLE install, LPCWSTR name, LPWSTR value, DWORD* valueSize);
// Setting a null or empty value removes the property.
KRAPI UINT WINAPI MsiSetPropertyW(MSIHANDLE install, LPCWSTR name, LPCWSTR value);
KRAPI BOOL WINAPI MsiGetMode(MSIHANDLE install, MSIRUNMODE mode);
}
