// The product's registry key under HKEY_LOCAL_MACHINE\SOFTWARE and the view rule by
// which every part of the product opens it.
#pragma once

#include <string>

#include "win32/Registry.h"

// The product key, as callers name it to OpenSoftwareKey.
inline constexpr const char16_t* kProductSubKey = u"Corvane\\Tallyvane";

// Registry views: the process's own, and the 64-bit view of a process under WOW64.
inline constexpr int kNativeRegistryView = 0;
inline constexpr int k64BitRegistryView = 2;

// Opens, and creates when absent, HKLM\SOFTWARE\<subKey>. True when key is open; the
// caller then closes it with RegCloseKey.
bool OpenSoftwareKey(std::u16string subKey, bool forWriting, int view, HKEY& key);

// Whether the process runs under WOW64; a failing query counts as not under WOW64.
bool RunsUnderWow64();

// The view in which the product key is read and written: the 64-bit view when the
// process runs under WOW64, else the native one.
int ProductKeyView();

// The product key's view for a caller that has asked RunsUnderWow64 once and keeps to
// that answer for all it reads and writes.
inline int ProductKeyView(bool underWow64) { return underWow64 ? k64BitRegistryView : kNativeRegistryView; }

// Opens the product key for reading in the view the answer gives, never creating it.
bool OpenExistingProductKey(bool underWow64, HKEY& key);

// OpenSoftwareKey for such a caller: the view its answer gives, without asking again.
bool OpenSoftwareKeyAs(std::u16string subKey, bool forWriting, bool underWow64, HKEY& key);
