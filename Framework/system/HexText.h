// Bytes as upper-case hexadecimal text, two characters per byte, high nibble first.
#pragma once

#include <string>

#include "win32/Types.h"

// The text of count bytes; zero bytes give the empty text.
std::u16string HexEncode(const BYTE* bytes, int count);

// Reads the text in pairs into buffer. On entry size is the buffer's room in bytes, on
// return the number of bytes the text needs. True when the bytes were written; false for
// a text of odd length, a buffer too small or no buffer. A pair that holds no
// hexadecimal number gives the byte 0.
bool HexDecode(const std::u16string& text, BYTE* buffer, DWORD& size);
