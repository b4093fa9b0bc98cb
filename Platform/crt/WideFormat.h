// Wide printf with the Windows run time's meaning of the conversions: %s and %ls take
// UTF-16 text (as %ws), %S and %hs narrow text, %c a UTF-16 character, and 'l' marks a 32-bit
// integer as on Windows ('ll' and 'I64' a 64-bit one).
#pragma once

#include <cstdarg>
#include <string>

#include "win32/Types.h"

extern "C" {
// Every form gives -1 for a malformed format, a width or precision beyond INT_MAX and a
// text of more than INT_MAX characters, as the run time refuses them.
// Writes at most count characters. A text shorter than count is terminated and its
// length returned; one of exactly count characters is written unterminated and count
// returned; a longer one gives -1 with its first count characters unterminated. With no
// buffer and a count of 0, the length of the text.
KRAPI int _snwprintf(WCHAR* buffer, std::size_t count, const WCHAR* format, ...);
KRAPI int _vsnwprintf(WCHAR* buffer, std::size_t count, const WCHAR* format, va_list args);
// Always terminates; -1 with an empty buffer when the text does not fit.
KRAPI int swprintf_s(WCHAR* buffer, std::size_t count, const WCHAR* format, ...);
}

namespace kr {

// The whole formatted text, as the class library's string Format gives it.
KRAPI std::u16string formatWide(const WCHAR* format, ...);
KRAPI std::u16string vformatWide(const WCHAR* format, va_list args);

}  // namespace kr
