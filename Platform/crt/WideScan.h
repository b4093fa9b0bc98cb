// swscanf of the C run time for the one conversion the program uses, %d, with Windows'
// behaviour: a number past 32 bits wraps to its low 32 bits, as the run time's
// accumulation into an int does.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "win32/Types.h"

namespace kr {

// Reads text by format: white space in the format skips any white space, %d reads an
// optionally signed decimal number (after white space), any other character must match
// itself. Returns the numbers stored, or -1 when the text ended before the first one.
// A format with another conversion than %d throws std::invalid_argument.
KRAPI int scanWideDecimals(const WCHAR* text, const WCHAR* format, std::initializer_list<std::int32_t*> values);

}  // namespace kr

// The run time's name for it: swscanf(text, u"%d.%d", &a, &b).
template <class... Ints>
int swscanf(const WCHAR* text, const WCHAR* format, Ints*... values) {
  return kr::scanWideDecimals(text, format, {values...});
}
