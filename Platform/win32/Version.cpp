/*
 * Reads the Windows version from the current machine's registry and reports it in the record of
 * GetVersionExW. windowsVersion prefers the numeric values and falls back to parsing text, while
 * the build number comes from text in both cases. The exported call adds the parameter check, the
 * takeFault exit and the service pack text.
 */
#include "win32/Version.h"

#include <cstring>
#include <string>

#include "crt/Utf.h"
#include "machine/Faults.h"
#include "machine/Machine.h"
#include "machine/RegistryStore.h"

namespace {

using namespace kr::machine;

constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::string versionString(const char* name) {
  return registry::getString(Machine::current().db(), registry::Root::LocalMachine, kCurrentVersionKey, name);
}

// Accepts only a value of type 4 (REG_DWORD) with exactly four bytes, so a wrongly typed value
// counts as absent and the caller can fall back.
std::optional<DWORD> versionDword(const char* name) {
  auto& db = Machine::current().db();
  const auto key = registry::findPath(db, registry::Root::LocalMachine, kCurrentVersionKey);
  const auto value = key ? registry::getValue(db, *key, name) : std::nullopt;
  if (!value || value->type != 4 || value->data.size() != sizeof(DWORD)) return std::nullopt;
  DWORD number;
  std::memcpy(&number, value->data.data(), sizeof number);
  return number;
}

// Reads digits from the given position up to the first other character: "6.1" gives 6 from 0 and 1
// from 2. Without a digit there the result is 0.
DWORD leadingNumber(const std::string& text, std::size_t from = 0) {
  DWORD number = 0;
  for (std::size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    number = number * 10 + static_cast<DWORD>(text[i] - '0');
  return number;
}

}  // namespace

namespace kr::win32 {

WindowsVersion windowsVersion() {
  WindowsVersion version;
  // Windows 10 and later keep the numbers as DWORDs; earlier versions only "CurrentVersion".
  if (const auto major = versionDword("CurrentMajorVersionNumber")) {
    version.major = *major;
    // The major number alone selects this branch, so a missing minor number becomes 0 and the
    // older text is not consulted.
    version.minor = versionDword("CurrentMinorVersionNumber").value_or(0);
  } else {
    const std::string text = versionString("CurrentVersion");
    version.major = leadingNumber(text);
    const auto dot = text.find('.');
    version.minor = dot == std::string::npos ? 0 : leadingNumber(text, dot + 1);
  }
  version.build = leadingNumber(versionString("CurrentBuildNumber"));
  return version;
}

}  // namespace kr::win32

extern "C" BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
  // The caller must set the size beforehand: five DWORDs (20 bytes) and 128 characters (256 bytes)
  // make 276.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  try {
    if (auto code = takeFault("GetVersionExW")) {
      SetLastError(static_cast<DWORD>(*code));
      return FALSE;
    }
    const auto version = kr::win32::windowsVersion();
    info->dwMajorVersion = version.major;
    info->dwMinorVersion = version.minor;
    info->dwBuildNumber = version.build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::u16string csd = kr::fromUtf8(versionString("CSDVersion"));
    // At most 127 of the 128 characters are used, so the zeros written by the memset always end
    // the text.
    csd.resize(std::min<std::size_t>(csd.size(), 127));
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    std::memcpy(info->szCSDVersion, csd.data(), csd.size() * sizeof(WCHAR));
    return TRUE;
  } catch (const std::exception&) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
}
