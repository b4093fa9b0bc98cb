// The calls of the WiX custom-action utility library that the test action makes.
#pragma once

#include "win32/Types.h"

enum LOGLEVEL { LOGMSG_TRACEONLY = 0, LOGMSG_VERBOSE = 1, LOGMSG_STANDARD = 2 };

extern "C" {
// Binds the kit to the session; a negative HRESULT when it cannot.
KRAPI HRESULT WINAPI WcaInitialize(MSIHANDLE install, LPCSTR customActionLogName);
KRAPI void WcaLog(LOGLEVEL level, LPCSTR format, ...);
KRAPI void WcaLogError(HRESULT hr, LPCSTR format, ...);
// Releases the kit; gives the result code to return from the action.
KRAPI UINT WINAPI WcaFinalize(UINT returnValue);
}
