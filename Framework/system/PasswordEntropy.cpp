#include "system/PasswordEntropy.h"

#include "system/SoftwareKey.h"

namespace {

// A template binds the user name only when it holds exactly one placeholder.
bool HoldsOnePlaceholder(const std::u16string& text) {
  const auto first = text.find(u"%s");
  return first != std::u16string::npos && text.find(u"%s", first + 2) == std::u16string::npos;
}

// The setting as stored, or the default when the product key or the value is missing,
// not a text, or not a template with exactly one "%s". The key is opened for reading only
// and never created here.
std::u16string EntropyTemplate(bool underWow64) {
  HKEY key = nullptr;
  if (!OpenExistingProductKey(underWow64, key)) return kDefaultPasswordEntropyTemplate;
  WCHAR text[260] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof text - sizeof(WCHAR);
  const LSTATUS status =
      RegQueryValueExW(key, kPasswordEntropyTemplateValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ || !HoldsOnePlaceholder(text)) return kDefaultPasswordEntropyTemplate;
  return text;
}

}  // namespace

std::u16string PasswordEntropy(LPCWSTR userName) { return PasswordEntropy(userName, RunsUnderWow64()); }

std::u16string PasswordEntropy(LPCWSTR userName, bool underWow64) {
  std::u16string entropy = EntropyTemplate(underWow64);
  // A plain replacement, not a printf format: the setting can never make the formatting
  // read arguments that are not there.
  entropy.replace(entropy.find(u"%s"), 2, userName ? userName : u"");
  return entropy;
}
