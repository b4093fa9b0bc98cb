// The C run time's UTF-16 text functions that the program relies on, with Windows'
// behaviour in its default ("C") locale.
#pragma once

#include <string>
#include <string_view>

#include "win32/Types.h"

extern "C" {
// Optional white space and sign, then decimal digits up to the first other character;
// 0 without digits; saturates at INT_MIN / INT_MAX.
KRAPI int _wtoi(const WCHAR* text);
// Compares with the letters A to Z taken as a to z.
KRAPI int _wcsicmp(const WCHAR* a, const WCHAR* b);
KRAPI int _wcsnicmp(const WCHAR* a, const WCHAR* b, std::size_t count);
}

namespace kr {

// Lower-cases A to Z; every other character stays.
KRAPI std::u16string lowerAZ(std::u16string_view text);
KRAPI bool equalsIgnoreCaseAZ(std::u16string_view a, std::u16string_view b);

}  // namespace kr
