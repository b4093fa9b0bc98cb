#include "system/ValueSalts.h"

#include "system/SoftwareKey.h"

namespace {

// Replaces salt with the value when the key holds one. A value that is no text of
// printable ASCII makes the salt unusable (the empty text), never a silently different one.
void ReadSalt(HKEY key, const char16_t* name, std::string& salt) {
  WCHAR text[64];
  DWORD type = 0;
  DWORD size = sizeof text;
  const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  if (status == ERROR_FILE_NOT_FOUND) return;
  salt.clear();
  if (status != ERROR_SUCCESS || type != REG_SZ) return;
  std::string narrow;
  for (DWORD i = 0; i < size / sizeof(WCHAR) && text[i] != u'\0'; ++i) {
    if (text[i] < 0x21 || text[i] > 0x7E) return;
    narrow += static_cast<char>(text[i]);
  }
  salt = narrow;
}

}  // namespace

ValueSalts ReadValueSalts() {
  ValueSalts salts;
  HKEY key = nullptr;
  if (!OpenSoftwareKey(kProductSubKey, false, ProductKeyView(), key)) return salts;
  ReadSalt(key, kBasicSaltValue, salts.basic);
  ReadSalt(key, kDatedSaltValue, salts.dated);
  ReadSalt(key, kDatabaseBoundSaltValue, salts.databaseBound);
  RegCloseKey(key);
  return salts;
}
