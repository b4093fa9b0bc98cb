/*
 * Opens keys below HKLM\SOFTWARE in the view that fits the process. OpenSoftwareKey checks the
 * view number and hands over to OpenSoftwareKeyAs, which creates a missing key even for reading;
 * OpenExistingProductKey fails instead.
 */
#include "system/SoftwareKey.h"

#include "crt/WideFormat.h"
#include "win32/Process.h"

bool RunsUnderWow64() {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  return wow64 != FALSE;
}

bool OpenSoftwareKey(std::u16string subKey, bool forWriting, int view, HKEY& key) {
  // The 64-bit view is refused outside WOW64, with key left untouched.
  if (view == k64BitRegistryView)
    return RunsUnderWow64() && OpenSoftwareKeyAs(std::move(subKey), forWriting, true, key);
  if (view != kNativeRegistryView) return false;
  return OpenSoftwareKeyAs(std::move(subKey), forWriting, false, key);
}

bool OpenSoftwareKeyAs(std::u16string subKey, bool forWriting, bool underWow64, HKEY& key) {
  // Without KEY_WOW64_64KEY a 32-bit process would be redirected to the separate 32-bit branch of
  // SOFTWARE and miss values kept in the 64-bit one.
  const REGSAM access = (forWriting ? KEY_ALL_ACCESS : KEY_READ) | (underWow64 ? KEY_WOW64_64KEY : 0);
  const std::u16string path = kr::formatWide(u"SOFTWARE\\%s", subKey.c_str());
  DWORD disposition = 0;
  return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                         &disposition) == ERROR_SUCCESS;
}

int ProductKeyView() { return ProductKeyView(RunsUnderWow64()); }

bool OpenExistingProductKey(bool underWow64, HKEY& key) {
  const REGSAM access = KEY_READ | (underWow64 ? KEY_WOW64_64KEY : 0);
  const std::u16string path = std::u16string(u"SOFTWARE\\") + kProductSubKey;
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key) == ERROR_SUCCESS;
}
