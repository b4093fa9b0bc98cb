// Actions that look at the computer before the installation is planned and report what
// they find in properties: the spooler's file pooling, the companion product's service and
// a Server Core installation. None changes the computer or fails the installation.
#include "MachineProbes.h"

#include <algorithm>
#include <iterator>

#include "CustomAction.h"
#include "win32/Registry.h"
#include "win32/Services.h"
#include "win32/Version.h"

namespace {

constexpr const char16_t* kServerLevelsKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Server\\ServerLevels";

// The product types of the Server Core editions.
constexpr DWORD kServerCoreProductTypes[] = {12, 13, 14, 29, 39, 40, 41, 43, 44, 45, 46, 63};

// Reads a value as a 32-bit number into a buffer that starts at 0, whatever type is stored.
LSTATUS QueryNumber(HKEY key, const char16_t* name, DWORD& number) {
  number = 0;
  DWORD size = sizeof number;
  return RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size);
}

bool IsServerCoreProductType(DWORD major, DWORD minor) {
  DWORD type = 0;
  return GetProductInfo(major, minor, 0, 0, &type) &&
         std::find(std::begin(kServerCoreProductTypes), std::end(kServerCoreProductTypes), type) !=
             std::end(kServerCoreProductTypes);
}

// Windows 6.2 and 6.3: Server Core unless the graphical management tools are installed.
bool HasNoGraphicalManagement(HKEY levels) {
  DWORD gui = 0;
  return QueryNumber(levels, u"Server-Gui-Mgmt", gui) != ERROR_SUCCESS || gui == 0;
}

// Windows 6.0, 6.1 and 10.0: the Server Core level without the graphical management tools.
bool HasCoreLevelOnly(HKEY levels) {
  DWORD core = 0;
  if (QueryNumber(levels, u"ServerCore", core) != ERROR_SUCCESS) return false;
  DWORD gui = 0;
  QueryNumber(levels, u"Server-Gui-Mgmt", gui);
  return core != 0 && gui == 0;
}

bool TestServerLevels(bool (*test)(HKEY)) {
  HKEY levels = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServerLevelsKey, 0, KEY_READ | KEY_WOW64_64KEY, &levels) != ERROR_SUCCESS)
    return false;
  const bool result = test(levels);
  RegCloseKey(levels);
  return result;
}

}  // namespace

bool IsServerCore() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version) || version.dwMajorVersion < 6) return false;
  if (version.dwMinorVersion > 1) return TestServerLevels(HasNoGraphicalManagement);
  if (IsServerCoreProductType(version.dwMajorVersion, version.dwMinorVersion)) return true;
  return TestServerLevels(HasCoreLevelOnly);
}

KR_CUSTOM_ACTION CheckDisableFilePoolingRequired(MSIHANDLE install) {
  HKEY print = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print", 0, KEY_READ, &print) !=
      ERROR_SUCCESS)
    return kActionSuccess;
  DWORD disabled = 0;
  const LSTATUS result = QueryNumber(print, u"DisableServerFilePooling", disabled);
  if (result == ERROR_FILE_NOT_FOUND || (result == ERROR_SUCCESS && disabled == 0))
    MsiSetPropertyW(install, u"KR_NEED_DISABLE_FILE_POOLING", u"1");
  RegCloseKey(print);
  return kActionSuccess;
}

// Asks only for the rights that tell whether the service exists, which every account
// has, so that the answer does not depend on administrative rights.
KR_CUSTOM_ACTION DetectZORuruzur(MSIHANDLE install) {
  bool detected = false;
  if (const SC_HANDLE manager = OpenSCManagerW(u".", nullptr, SC_MANAGER_CONNECT)) {
    if (const SC_HANDLE service = OpenServiceW(manager, u"ZORuruzur", SERVICE_QUERY_STATUS)) {
      detected = true;
      CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
  }
  MsiSetPropertyW(install, u"KR_ZORURUZUR_DETECTED", detected ? u"1" : u"0");
  return kActionSuccess;
}

KR_CUSTOM_ACTION DetectCoreEdition(MSIHANDLE install) {
  if (IsServerCore()) MsiSetPropertyW(install, u"KR_IS_CORE_SERVER", u"1");
  return kActionSuccess;
}
