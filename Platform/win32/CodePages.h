// Text in a code page to UTF-16 (kernel32). The machine's ANSI code page is Windows-1252,
// as on a Western-European or English Windows.
#pragma once

#include "win32/Errors.h"
#include "win32/Types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_THREAD_ACP = 3;

extern "C" {
// Converts count bytes (-1: up to and with the terminating zero) of multiByte. With
// wideCount 0 it returns the code units needed; otherwise the code units written, or 0
// with ERROR_INSUFFICIENT_BUFFER when they do not fit. Code pages other than the ANSI
// code page fail with ERROR_INVALID_PARAMETER.
KRAPI int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int count, LPWSTR wide,
                                     int wideCount);
}
