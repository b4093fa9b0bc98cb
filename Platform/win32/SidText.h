// SIDs between their binary form and their text form "S-1-5-21-…".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win32/Types.h"

namespace kr::win32 {

// The binary SID of a text, or nothing for text that is no SID.
KRAPI std::optional<std::vector<BYTE>> sidFromText(const std::string& text);
// The text of a binary SID of size bytes, or nothing when the bytes hold no whole SID.
KRAPI std::optional<std::string> sidToText(const void* sid, std::size_t size);

}  // namespace kr::win32
