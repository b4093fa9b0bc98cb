// The client end of named pipes (kernel32): a pipe path \\SERVER\pipe\NAME of this
// machine ("." or its own name) or of another machine of the network, opened with
// CreateFileW, in message mode after SetNamedPipeHandleState, with ReadFile and WriteFile:
// in message mode a message longer than a read fails with ERROR_MORE_DATA, having read
// what fitted, and the rest is read next.
#pragma once

#include "win32/AccessRights.h"
#include "win32/Console.h"
#include "win32/Errors.h"
#include "win32/Types.h"

constexpr DWORD OPEN_EXISTING = 3;

// Security quality of service of a pipe open: the level the serving process may act with.
constexpr DWORD SECURITY_SQOS_PRESENT = 0x00100000;
constexpr DWORD SECURITY_ANONYMOUS = 0x00000000;
constexpr DWORD SECURITY_IDENTIFICATION = 0x00010000;
constexpr DWORD SECURITY_IMPERSONATION = 0x00020000;
constexpr DWORD SECURITY_DELEGATION = 0x00030000;

constexpr DWORD PIPE_READMODE_BYTE = 0x0;
constexpr DWORD PIPE_READMODE_MESSAGE = 0x2;
constexpr DWORD PIPE_WAIT = 0x0;
constexpr DWORD PIPE_NOWAIT = 0x1;

constexpr DWORD NMPWAIT_USE_DEFAULT_WAIT = 0x0;
constexpr DWORD NMPWAIT_WAIT_FOREVER = 0xFFFFFFFF;

extern "C" {
// Opens a pipe path (nothing else is served here: other paths fail with
// ERROR_NOT_SUPPORTED). Fails with ERROR_BAD_NETPATH for a server not on the network,
// ERROR_FILE_NOT_FOUND when nobody serves the pipe, ERROR_PIPE_BUSY when every instance
// is busy and ERROR_ACCESS_DENIED when the serving process refuses the client.
KRAPI HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                                DWORD flagsAndAttributes, HANDLE templateFile);
// Waits until an instance of the pipe is free, up to timeout ms; ERROR_SEM_TIMEOUT when
// none became free, ERROR_FILE_NOT_FOUND when nobody serves the pipe.
KRAPI BOOL WINAPI WaitNamedPipeW(LPCWSTR namedPipeName, DWORD timeout);
// Sets the read mode (PIPE_READMODE_BYTE or PIPE_READMODE_MESSAGE, with PIPE_WAIT); the
// collection count and time-out are for pipes to another computer and must stay null.
KRAPI BOOL WINAPI SetNamedPipeHandleState(HANDLE namedPipe, LPDWORD mode, LPDWORD maxCollectionCount,
                                          LPDWORD collectDataTimeout);
}
