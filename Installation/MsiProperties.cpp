/*
 * Reads installer properties as strings; the truth test builds on the same read, so an unreadable
 * property counts as false.
 */
#include "MsiProperties.h"

#include "crt/WideString.h"
#include "msi/Msi.h"

std::u16string GetMsiProperty(MSIHANDLE install, const std::u16string& name) {
  WCHAR value[kMsiPropertyMaxLength + 1] = {};
  DWORD size = kMsiPropertyMaxLength + 1;
  // A value too long for the buffer gives ERROR_MORE_DATA, so a cut text is never returned.
  if (MsiGetPropertyW(install, name.c_str(), value, &size) != ERROR_SUCCESS) return {};
  const std::u16string text(value);
  return text == u"{}" ? std::u16string() : text;
}

bool IsMsiPropertyTrue(MSIHANDLE install, const std::u16string& name) {
  const std::u16string value = GetMsiProperty(install, name);
  return !value.empty() && value != u"0" && _wcsicmp(value.c_str(), u"no") != 0;
}
