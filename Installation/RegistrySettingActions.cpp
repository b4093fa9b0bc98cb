// Actions that copy installation choices into the product key, where the product's
// programs find them after installation.
#include "CustomAction.h"
#include "MsiProperties.h"
#include "crt/WideFormat.h"
#include "crt/WideString.h"
#include "system/MachineInfo.h"
#include "system/SoftwareKey.h"

namespace {

// The address of the web portal when the package names no port or folder of its own.
constexpr const char16_t* kDefaultPortalUrl = u"https://localhost:48111/KRVWeb";

// Writes one value under the product key in the product's registry view; a key that
// cannot be opened or a value that cannot be written is not reported.
void WriteProductValue(const char16_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  if (!OpenSoftwareKey(kProductSubKey, true, ProductKeyView(), key)) return;
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

void WriteProductString(const char16_t* name, const std::u16string& text) {
  WriteProductValue(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

// Copies a property, exactly as read, into a REG_SZ value.
void CopyPropertyToProductValue(MSIHANDLE install, const char16_t* property, const char16_t* valueName) {
  WCHAR text[260];
  ReadPropertyInto(install, property, text);
  WriteProductString(valueName, text);
}

}  // namespace

KR_CUSTOM_ACTION SetIsPrimaryServer(MSIHANDLE install) {
  WCHAR type[256];
  if (!ReadPresentProperty(install, u"KR_SETUP_GLOBAL_TYPE", type)) return kActionSuccess;
  const DWORD primary = _wtoi(type) == 1 ? 1 : 0;
  WriteProductValue(u"SetPrimaryOnNextServiceStart", REG_DWORD, &primary, sizeof primary);
  return kActionSuccess;
}

KR_CUSTOM_ACTION SetLogLocation(MSIHANDLE install) {
  CopyPropertyToProductValue(install, u"KR_LOGS_FOLDER", u"LogLocation");
  return kActionSuccess;
}

KR_CUSTOM_ACTION SetSharedLocation(MSIHANDLE install) {
  CopyPropertyToProductValue(install, u"KR_SHARED_FOLDER", u"Common");
  return kActionSuccess;
}

KR_CUSTOM_ACTION SetDirectoryWatcherLocation(MSIHANDLE install) {
  WCHAR folder[260];
  ReadPropertyInto(install, u"APPDIR", folder);
  WriteProductString(u"FileWatcherDir", std::u16string(folder) + u"XMLImportDirectory");
  return kActionSuccess;
}

KR_CUSTOM_ACTION SetIISDefaultURL(MSIHANDLE install) {
  WCHAR port[260];
  WCHAR folder[260];
  const bool portGiven = ReadPresentProperty(install, u"KR_WEB_PORT_SSL", port) && _wtoi(port) > 0;
  const bool folderGiven = ReadPresentProperty(install, u"KR_WEB_VIR_DIR", folder);
  const std::u16string url =
      portGiven && folderGiven
          ? kr::formatWide(u"https://%s:%d/%s", GetComputerNetBIOSName().c_str(), _wtoi(port), folder)
          : std::u16string(kDefaultPortalUrl);
  WriteProductString(u"DefaultURL", url);
  return kActionSuccess;
}
