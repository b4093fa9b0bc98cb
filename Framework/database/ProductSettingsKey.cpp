/*
 * Holds one registry handle for the object's lifetime and reads single values through it. A failed
 * open leaves the handle null, so IsOpen must be checked before a read.
 */
#include "database/ProductSettingsKey.h"

#include "system/SoftwareKey.h"

namespace Database {

namespace {

constexpr DWORD kTextBufferBytes = 4096;

}  // namespace

ProductSettingsKey::ProductSettingsKey() {
  if (!OpenExistingProductKey(RunsUnderWow64(), key_)) key_ = nullptr;
}

ProductSettingsKey::~ProductSettingsKey() {
  if (key_) RegCloseKey(key_);
}

bool ProductSettingsKey::ReadText(const char16_t* name, std::u16string& text) const {
  // Zero-filled, so that shorter data stored without a terminator still ends where it stops; the
  // 2048 units hold 2047 characters and a zero.
  WCHAR buffer[kTextBufferBytes / sizeof(WCHAR)] = {};
  DWORD size = kTextBufferBytes;
  if (RegQueryValueExW(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return false;
  // Data that fills the buffer without a terminating zero is longer than 2047 characters.
  const std::u16string_view read(buffer, kTextBufferBytes / sizeof(WCHAR));
  const auto end = read.find(u'\0');
  if (end == std::u16string_view::npos || end == 0) return false;
  // Assigned only on success: a failed read leaves the caller's text as it was.
  text.assign(buffer, end);
  return true;
}

bool ProductSettingsKey::ReadNumber(const char16_t* name, std::uint32_t& number) const {
  DWORD value = 0;
  DWORD size = sizeof value;
  number = 0;
  if (RegQueryValueExW(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
    return false;
  number = value;
  return true;
}

}  // namespace Database
