// The Service Control Manager: open the manager of this or another machine of the
// network, open its services, query, start, stop and reconfigure them, with Windows'
// access rules and error codes.
#pragma once

#include "win32/AccessRights.h"
#include "win32/Errors.h"
#include "win32/Types.h"

using SC_HANDLE = struct SC_HANDLE__*;

// These rights are bits for the desiredAccess of OpenSCManagerW and combine with |, for example
// 0x0001 | 0x0004 = 0x0005 to connect and list services.
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_LOCK = 0x0008;
constexpr DWORD SC_MANAGER_QUERY_LOCK_STATUS = 0x0010;
constexpr DWORD SC_MANAGER_MODIFY_BOOT_CONFIG = 0x0020;
// The four standard rights (0xF0000) together with the six manager bits above (0x3F).
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;

// Service rights reuse the values of the manager rights: 0x0001 means connect on a manager handle
// but query the configuration on a service handle. A mask therefore has meaning only together with
// the kind of handle it is for.
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_INTERROGATE = 0x0080;
constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
// The standard rights (0xF0000) with the nine service bits above, which add up to 0x1FF.
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

// Types are bits. SERVICE_INTERACTIVE_PROCESS is added to one of the two WIN32 types, as in 0x10 |
// 0x100 = 0x110, so test a type with & rather than ==.
constexpr DWORD SERVICE_KERNEL_DRIVER = 0x01;
constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x02;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x20;
constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x100;

// Start types are plain numbers, not bits, and the first one is 0, so zero can't stand for "not
// given".
constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_SYSTEM_START = 1;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;

constexpr DWORD SERVICE_ERROR_IGNORE = 0;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;
constexpr DWORD SERVICE_ERROR_SEVERE = 2;
constexpr DWORD SERVICE_ERROR_CRITICAL = 3;

// Passed to ChangeServiceConfigW for the service type, start type or error control to keep the
// present setting. Zero could not serve, because SERVICE_BOOT_START and SERVICE_ERROR_IGNORE are
// both 0. The string parameters use null for the same purpose.
constexpr DWORD SERVICE_NO_CHANGE = 0xFFFFFFFF;

// Values of dwCurrentState. They are not in order of progress (a stopping service goes from 4 to 3
// to 1), so compare them for equality only.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

// A bit of dwControlsAccepted, not a code to send: it equals SERVICE_CONTROL_STOP only by value.
constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;

// Codes for ControlService, one per call. The handle needs the matching right: SERVICE_STOP to
// stop, SERVICE_INTERROGATE to interrogate, SERVICE_PAUSE_CONTINUE for the other four.
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_CONTROL_PARAMCHANGE = 6;
constexpr DWORD SERVICE_CONTROL_NETBINDENABLE = 9;

inline LPCWSTR const SERVICES_ACTIVE_DATABASEW = u"ServicesActive";
inline LPCWSTR const SERVICES_FAILED_DATABASEW = u"ServicesFailed";

constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr DWORD ERROR_DATABASE_DOES_NOT_EXIST = 1065;
constexpr DWORD ERROR_PROCESS_ABORTED = 1067;
constexpr DWORD ERROR_SERVICE_EXISTS = 1073;
constexpr DWORD ERROR_SERVICE_NEVER_STARTED = 1077;
constexpr DWORD ERROR_DUPLICATE_SERVICE_NAME = 1078;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  // Has meaning only when dwWin32ExitCode is 1066, the Windows code for a service-specific error.
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

// The strings lie in the caller's buffer behind this structure, so the buffer must be larger than
// the structure, and the pointers are valid only as long as the buffer is.
struct QUERY_SERVICE_CONFIGW {
  DWORD dwServiceType;
  DWORD dwStartType;
  DWORD dwErrorControl;
  LPWSTR lpBinaryPathName;
  LPWSTR lpLoadOrderGroup;
  DWORD dwTagId;
  // A list of names, each ended by a zero, with one more zero after the last.
  LPWSTR lpDependencies;
  LPWSTR lpServiceStartName;
  LPWSTR lpDisplayName;
};
using LPQUERY_SERVICE_CONFIGW = QUERY_SERVICE_CONFIGW*;

extern "C" {
// machineName: null, empty, "." or this computer's name for this machine, else another
// machine of the network (with or without leading backslashes).
KRAPI SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess);
KRAPI SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess);
KRAPI BOOL WINAPI CloseServiceHandle(SC_HANDLE object);
KRAPI BOOL WINAPI QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
KRAPI BOOL WINAPI ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
KRAPI BOOL WINAPI StartServiceW(SC_HANDLE service, DWORD argumentCount, LPCWSTR* arguments);
KRAPI BOOL WINAPI QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize,
                                      LPDWORD bytesNeeded);
KRAPI BOOL WINAPI ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                                       LPCWSTR binaryPathName, LPCWSTR loadOrderGroup, LPDWORD tagId,
                                       LPCWSTR dependencies, LPCWSTR serviceStartName, LPCWSTR password,
                                       LPCWSTR displayName);
}
