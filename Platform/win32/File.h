// File-system calls of kernel32, on the emulated machine's drives.
#pragma once

#include "win32/Errors.h"
#include "win32/Types.h"

constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

extern "C" {
// Creates the last folder of path (a trailing '\' is allowed); its parent must exist.
// Fails with ERROR_ALREADY_EXISTS when the folder or a file of that name exists,
// ERROR_PATH_NOT_FOUND when the parent is missing or the path has no place on the machine.
KRAPI BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
}
