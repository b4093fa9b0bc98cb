// Registry value types and data as Windows' reg tool writes and reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win32/Types.h"

namespace kr::win32 {

// A DWORD that Windows' reg tool writes as REG_DWORD_BIG_ENDIAN; it stores the bytes in
// the same little-endian order as REG_DWORD.
inline constexpr DWORD kRegDwordBigEndian = 5;

KRAPI const char* registryTypeName(DWORD type);
// REG_SZ … REG_QWORD, REG_DWORD_LITTLE_ENDIAN and REG_DWORD_BIG_ENDIAN, in any case.
KRAPI std::optional<DWORD> parseRegistryType(const std::string& name);
// The data shown for a value: REG_SZ text, REG_DWORD as 0x…, REG_BINARY as hex digits,
// REG_MULTI_SZ parts joined by \0.
KRAPI std::string formatRegistryValue(DWORD type, const std::vector<std::uint8_t>& data);
// The bytes stored for data given as text; nothing when the text does not fit the type.
// Numbers are decimal, or hexadecimal after 0x; a REG_QWORD may be negative. REG_BINARY
// takes hex digits, an odd count read with a leading 0. REG_NONE is text like REG_SZ.
// REG_MULTI_SZ strings are split at the separator (the two characters \0 unless one
// character is given); an empty string inside the list is refused.
KRAPI std::optional<std::vector<std::uint8_t>> parseRegistryData(DWORD type, const std::string& text,
                                                                 const std::string& separator = "\\0");

}  // namespace kr::win32
