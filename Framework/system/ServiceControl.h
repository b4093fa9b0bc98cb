// Stopping, starting, disabling and enabling a Windows service through the Service
// Control Manager, waiting for the state asked for. The functions block while they wait,
// report only through their result codes, and neither log nor throw.
#pragma once

#include <string>

#include "win32/Types.h"

// 0 when the service reached SERVICE_STOPPED within seconds; 1 when a call failed, with
// its Win32 error in error; 2 when the time ran out first.
int StopServiceAndWait(std::u16string machine, std::u16string service, int seconds, DWORD& error);

// 0 when the service reached SERVICE_RUNNING within seconds; 1 when a call failed (its
// Win32 error in error) or the time ran out (error not written).
int StartServiceAndWait(std::u16string machine, std::u16string service, int seconds, DWORD& error);

// Stops the service (waiting 60 seconds), then sets its start type to disabled. A
// service that is stopped already is disabled too. 0 on success; 2 when the stop timed
// out; 1 otherwise, with the start type unchanged when the stop failed.
int DisableService(std::u16string machine, std::u16string service);

// Sets the service's start type to automatic, then starts it (waiting 60 seconds). 0 once
// it runs; 1 otherwise, also for a service that was running already.
int EnableService(std::u16string machine, std::u16string service);
