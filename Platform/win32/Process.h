// The process as the emulated machine describes it: WOW64, the host executable and its
// version resource.
#pragma once

#include "win32/Errors.h"
#include "win32/Types.h"

inline LPCWSTR const RT_VERSION = MAKEINTRESOURCEW(16);

extern "C" {
KRAPI HANDLE WINAPI GetCurrentProcess();
KRAPI BOOL WINAPI IsWow64Process(HANDLE process, PBOOL wow64);
KRAPI DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
KRAPI HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
KRAPI HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
KRAPI LPVOID WINAPI LockResource(HGLOBAL data);
KRAPI DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
}
