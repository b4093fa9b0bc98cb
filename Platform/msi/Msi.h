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

// The message kinds of MsiProcessMessage that actions send (high byte of the type).
enum INSTALLMESSAGE {
  INSTALLMESSAGE_ERROR = 0x09000000,
  INSTALLMESSAGE_WARNING = 0x02000000,
  INSTALLMESSAGE_INFO = 0x04000000,
};

extern "C" {
// An undefined property reads as the empty text. A value that does not fit gives
// ERROR_MORE_DATA, the needed length (without the terminator) and a cut, terminated copy.
KRAPI UINT WINAPI MsiGetPropertyW(MSIHANDLE install, LPCWSTR name, LPWSTR value, DWORD* valueSize);
// Setting a null or empty value removes the property.
KRAPI UINT WINAPI MsiSetPropertyW(MSIHANDLE install, LPCWSTR name, LPCWSTR value);
KRAPI BOOL WINAPI MsiGetMode(MSIHANDLE install, MSIRUNMODE mode);

// A record of fields 0 to count (field 0 is the template of a message); 0 when count
// exceeds 65535. Closed with MsiCloseHandle.
KRAPI MSIHANDLE WINAPI MsiCreateRecord(UINT count);
// ERROR_INVALID_HANDLE for no record, ERROR_INVALID_PARAMETER for a field beyond its count.
KRAPI UINT WINAPI MsiRecordSetStringW(MSIHANDLE record, UINT field, LPCWSTR value);
KRAPI UINT WINAPI MsiCloseHandle(MSIHANDLE handle);
// Sends a message to the installer. An INSTALLMESSAGE_INFO message goes to the log only:
// the template of field 0 with each "[n]" replaced by field n. Returns 0 (no action
// taken), -1 for an invalid session or record.
KRAPI int WINAPI MsiProcessMessage(MSIHANDLE install, INSTALLMESSAGE type, MSIHANDLE record);
}
