// UTF-16 text (the program's wide strings) to and from UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "win32/Types.h"

namespace kr {

KRAPI std::string toUtf8(std::u16string_view text);
KRAPI std::u16string fromUtf8(std::string_view text);
// True when the bytes are well-formed UTF-8.
KRAPI bool isValidUtf8(std::string_view bytes);

// Length of a zero-terminated UTF-16 text.
KRAPI std::size_t wideLength(const WCHAR* text);

}  // namespace kr
