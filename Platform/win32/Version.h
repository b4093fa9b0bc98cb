// The Windows version of the machine, as kernel32 reports it to a program that declares
// itself compatible with the current Windows.
#pragma once

#include "win32/Errors.h"
#include "win32/Types.h"

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

extern "C" {
// Fills the basic record; its size field must hold 276.
KRAPI BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW versionInformation);
}

namespace kr::win32 {

struct WindowsVersion {
  DWORD major = 0;
  DWORD minor = 0;
  DWORD build = 0;
};

// The version kept under HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion.
KRAPI WindowsVersion windowsVersion();

}  // namespace kr::win32
