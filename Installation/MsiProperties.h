// Reading installer properties.
#pragma once

#include <string>

#include "msi/Msi.h"
#include "win32/Types.h"

// The longest value GetMsiProperty reads whole.
inline constexpr DWORD kMsiPropertyMaxLength = 1023;

// The property's value; empty when the read fails, the value is longer than
// kMsiPropertyMaxLength or the value is "{}".
std::u16string GetMsiProperty(MSIHANDLE install, const std::u16string& name);

// True unless the value is empty, "0" or "no" in any case.
bool IsMsiPropertyTrue(MSIHANDLE install, const std::u16string& name);

// Reads a property into a fixed buffer of Size characters, as most actions do; the
// result of MsiGetPropertyW is returned and the buffer always holds a terminated text.
template <DWORD Size>
UINT ReadPropertyInto(MSIHANDLE install, const char16_t* name, WCHAR (&buffer)[Size]) {
  buffer[0] = u'\0';
  DWORD size = Size;
  return MsiGetPropertyW(install, name, buffer, &size);
}

// True when the property was read whole into the buffer and is not empty.
template <DWORD Size>
bool ReadPresentProperty(MSIHANDLE install, const char16_t* name, WCHAR (&buffer)[Size]) {
  return ReadPropertyInto(install, name, buffer) == ERROR_SUCCESS && buffer[0] != u'\0';
}
