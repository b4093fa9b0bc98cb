// The Windows version of the machine, as kernel32 reports it to a program that declares
// itself compatible with the current Windows.
#pragma once

#include <string>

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

// Product types that GetProductInfo reports, with their documented values.
constexpr DWORD PRODUCT_UNDEFINED = 0x00000000;
constexpr DWORD PRODUCT_STANDARD_SERVER = 0x00000007;
constexpr DWORD PRODUCT_DATACENTER_SERVER_CORE = 0x0000000C;
constexpr DWORD PRODUCT_STANDARD_SERVER_CORE = 0x0000000D;
constexpr DWORD PRODUCT_PROFESSIONAL = 0x00000030;
constexpr DWORD PRODUCT_CORE = 0x00000065;

extern "C" {
// Fills the basic record; its size field must hold 276.
KRAPI BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW versionInformation);
// The edition of this Windows as a product type; fails for a major version below 6.
KRAPI BOOL WINAPI GetProductInfo(DWORD osMajorVersion, DWORD osMinorVersion, DWORD spMajorVersion, DWORD spMinorVersion,
                                 LPDWORD returnedProductType);
}

namespace kr::win32 {

struct WindowsVersion {
  DWORD major = 0;
  DWORD minor = 0;
  DWORD build = 0;
};

// The version kept under HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion.
KRAPI WindowsVersion windowsVersion();

// The product type of an edition as "EditionID" names it; PRODUCT_UNDEFINED for a name
// that is not known.
KRAPI DWORD productTypeOfEdition(const std::string& editionId);

}  // namespace kr::win32
