#include "system/PasswordEntropy.h"

#include "system/SoftwareKey.h"

namespace {

// The setting as stored, or the default when the product key or the value is missing,
// empty or not a text. The key is opened for reading only and never created here.
std::u16string EntropyTemplate() {
  const REGSAM access = KEY_READ | (ProductKeyView() == k64BitRegistryView ? KEY_WOW64_64KEY : 0);
  HKEY key = nullptr;
  const std::u16string path = std::u16string(u"SOFTWARE\\") + kProductSubKey;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key) != ERROR_SUCCESS)
    return kDefaultPasswordEntropyTemplate;
  WCHAR text[260] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof text - sizeof(WCHAR);
  const LSTATUS status =
      RegQueryValueExW(key, kPasswordEntropyTemplateValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ || text[0] == u'\0') return kDefaultPasswordEntropyTemplate;
  return text;
}

}  // namespace

std::u16string PasswordEntropy(LPCWSTR userName) {
  std::u16string entropy = EntropyTemplate();
  // A plain replacement, not a printf format: the setting can never make the formatting
  // read arguments that are not there.
  if (const auto at = entropy.find(u"%s"); at != std::u16string::npos)
    entropy.replace(at, 2, userName ? userName : u"");
  return entropy;
}
