// Registry value types and data as Windows' reg tool writes and reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win32/Types.h"

namespace kr::win32 {

KRAPI const char* registryTypeName(DWORD type);
KRAPI std::optional<DWORD> parseRegistryType(const std::string& name);
// The data shown for a value: REG_SZ text, REG_DWORD as 0x…, REG_BINARY as hex digits,
// REG_MULTI_SZ parts joined by \0.
KRAPI std::string formatRegistryValue(DWORD type, const std::vector<std::uint8_t>& data);
// The bytes stored for data given as text; nothing when the text does not fit the type.
KRAPI std::optional<std::vector<std::uint8_t>> parseRegistryData(DWORD type, const std::string& text);

}  // namespace kr::win32
