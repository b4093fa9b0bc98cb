// The standard streams of the process, and reading and writing a handle (kernel32).
#pragma once

#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/Types.h"

// The casts wrap the negative numbers into DWORD, so this one is 0xFFFFFFF6; GetStdHandle switches
// on these values.
constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

extern "C" {
KRAPI HANDLE WINAPI GetStdHandle(DWORD stdHandle);
// bytesWritten may be null, and overlapped is ignored: the call returns after the write has ended.
KRAPI BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                            LPOVERLAPPED overlapped);
KRAPI BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
}
